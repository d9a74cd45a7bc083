/*
 * Builds an editable digit entry from a zpDigitEntry element. The digit range is read first
 * because the check of the prescale factor needs its maximum, and the binding comes next; a
 * failure in any of the three yields null before a control exists. The control is then configured,
 * bound, made to send its initial value and registered.
 */
#include "zpCXmlDigitEntryHandler.h"

#include "zpCPanelDigitEntry.h"
#include "zpCXmlDisplayCreation.h"

namespace
{
constexpr double kSmallestFactor = 0.5;
constexpr double kLargestFactor = 2.0;
constexpr double kTwoTo63 = 9.223372036854775808e18;
} // namespace

// Returns the message to report, or nothing when the factor is usable. Both bounds are inclusive,
// so 0.5 and 2 pass; zero is caught as too small rather than as negative.
std::optional<wxString> CheckPrescaleFactor(double factor, double maxValue)
{
    if (factor < 0)
        return wxString(_("Prescale factor cannot be negative"));
    if (factor < kSmallestFactor)
        return wxString::Format(_("Prescale factor %g is too small, consider using a bit shift operation to "
                                  "make it greater than %g"),
                                factor, kSmallestFactor);
    if (factor > kLargestFactor)
        return wxString::Format(_("Prescale factor %g is too big, consider using a bit shift operation to "
                                  "make it smaller than %g"),
                                factor, kLargestFactor);
    // Only a factor above 1 can raise the maximum, so the product is tested just then. With factor
    // 2 the message names 4611686018427387904 as the limit; dividing by more than 1 also keeps
    // that quotient within long long.
    if (factor > 1.0 && maxValue * factor > kTwoTo63)
        return wxString::Format(
            _("Maximal value is too big for prescale factor %g, please decrease it to at most %lld"), factor,
            static_cast<long long>(kTwoTo63 / factor));
    return std::nullopt;
}

wxObject* zpCXmlDigitEntryHandler::DoCreateResource()
{
    const std::optional<DigitRange> range = GetDigitRange(*this);
    if (!range)
        return nullptr;
    const double factor = GetFloatingPointNumber(*this, "prescale", 1.0);
    if (const std::optional<wxString> problem = CheckPrescaleFactor(factor, range->maxValue))
    {
        ReportError(*problem);
        return nullptr;
    }
    const std::optional<ElementBinding> binding = GetElementBinding(*this);
    if (!binding)
        return nullptr;
    auto* entry = new zpCPanelDigitEntry;
    const wxString label = GetText("label");
    // No style names are registered: every name is reported and the entry stays editable.
    CreateDigitEntryControl(*this, entry, GetStyle("style", 0));
    ApplyDigitSettings(*this, *entry, *range, label);
    // A value outside the limits is refused; the entry keeps what the limits left.
    entry->SetFloatValue(GetFloatingPointNumber(*this, "value", 0));
    entry->SetPrescaleFactor(factor);
    SetupElement(*binding, *entry, entry);
    // Sent once limits, value, factor and binding are all in place.
    entry->SendValue();
    RegisterComponent(zpCOMPONENT_DIGITENTRY, entry, label, binding->endpoint, binding->bit);
    return entry;
}

bool zpCXmlDigitEntryHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpDigitEntry");
}
