/*
 * Turns a zpDigitDisplay element into a display-only digit control: range and binding are
 * validated first, then the control is created, configured, bound, added to the device's event
 * handlers and registered.
 */
#include "zpCXmlDigitDisplayHandler.h"

#include "zpCPanelDigitDisplay.h"
#include "zpCXmlDisplayCreation.h"

wxObject* zpCXmlDigitDisplayHandler::DoCreateResource()
{
    const std::optional<DigitRange> range = GetDigitRange(*this);
    if (!range)
        return nullptr;
    const std::optional<ElementBinding> binding = GetOutputElementBinding(*this);
    if (!binding)
        return nullptr;
    // Allocated only after both checks have passed, so the early returns leave no control behind.
    auto* display = new zpCPanelDigitDisplay;
    const wxString label = GetText("label");
    CreateDigitEntryControl(*this, display, zpCDigitEntry::DisplayOnlyStyle);
    ApplyDigitSettings(*this, *display, *range, label);
    SetupElement(*binding, *display, display);
    AddDisplayToDevice(*this, *binding, *display);
    RegisterComponent(zpCOMPONENT_DIGITDISPLAY, display, label, binding->endpoint, binding->bit);
    return display;
}

bool zpCXmlDigitDisplayHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpDigitDisplay");
}
