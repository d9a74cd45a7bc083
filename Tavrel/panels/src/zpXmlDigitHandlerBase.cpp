/*
 * Passes a label, tool tip, number format and limits from a profile element to a digit entry.
 */
#include "zpXmlDigitHandlerBase.h"

#include "zpCDigitEntry.h"
#include "zpCXmlDisplayCreation.h"
#include "zpCXmlHandlers.h"

void ApplyDigitSettings(zpXmlResourceHandler& handler, zpCDigitEntry& control, const DigitRange& range,
                        const wxString& label)
{
    control.SetLabel(label);
    AttachElementToolTip(handler, &control);
    // A decimal point location above zero wins, and the radix parameter is then not read.
    if (range.decimalPointLocation > 0)
        control.SetDecimalPointLocation(range.decimalPointLocation);
    else
        control.SetRadix(static_cast<int>(handler.GetLong("radix", 10)));
    if (handler.HasParam("minvalue"))
        control.SetFloatLowerLimit(range.minValue);
    control.SetFloatUpperLimit(range.maxValue);
}
