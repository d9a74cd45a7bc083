/*
 * Reads a "zpPLL22393" element into a clock chip configuration: up to one child per PLL and one
 * per output, with defaults for those that are left out. What happens next depends on the "label"
 * parameter. Without it the configuration goes straight to the device while the profile loads;
 * with it a button is created that carries the configuration. Both paths return null, so the
 * caller gets no object to work with.
 */
#include "zpCXmlPll22393Handler.h"

#include "zpCControlCreation.h"
#include "zpCPanelPLL22393.h"
#include "zpCTavrel.h"
#include "zpCXmlClockChipSupport.h"

#include <wx/xml/xml.h>

#include <climits>

namespace
{
constexpr double REFERENCE_MHZ = 48.0;

// The leading decimal digits of an attribute (0 without any), saturating at the largest int.
int LeadingDigits(const wxXmlNode* node, const char* attribute, const char* defaultValue)
{
    const wxString text = node ? node->GetAttribute(attribute, defaultValue) : wxString(defaultValue);
    long long value = 0;
    for (const wxUniChar c : text)
    {
        // Parsing ends at the first character that is no digit, so "12a" gives 12 and "-5" gives
        // 0.
        if (c < '0' || c > '9')
            break;
        // Capping after each digit keeps value small enough that the next multiplication by ten
        // can't overflow; "99999999999" ends as 2147483647.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

zpCPLL22393::ClockSource ClockSourceOf(const wxString& source)
{
    static const struct
    {
        const char* name;
        zpCPLL22393::ClockSource source;
    } sources[] = {{"pll0_0", zpCPLL22393::ClkSrc_PLL0_0}, {"pll0_180", zpCPLL22393::ClkSrc_PLL0_180},
                   {"pll1_0", zpCPLL22393::ClkSrc_PLL1_0}, {"pll1_180", zpCPLL22393::ClkSrc_PLL1_180},
                   {"pll2_0", zpCPLL22393::ClkSrc_PLL2_0}, {"pll2_180", zpCPLL22393::ClkSrc_PLL2_180}};
    for (const auto& entry : sources)
        if (source == entry.name)
            return entry.source;
    // Names must match exactly; "ref" and unknown names alike end up at the reference.
    return zpCPLL22393::ClkSrc_Ref;
}
} // namespace

wxObject* zpCXmlPll22393Handler::DoCreateResource()
{
    const std::optional<zpCTavrelMT> device = DeviceWithClockChip(*this, &zpTDeviceInfo::isPLL22393Supported);
    if (!device)
        return nullptr;

    zpCPLL22393 pll;
    pll.SetReference(REFERENCE_MHZ);
    for (int i = 0; i < zpCPLL22393::PLL_COUNT; ++i)
    {
        const wxXmlNode* node = GetParamNode(wxString::Format("pll%d", i));
        // The last argument records whether the element names this PLL; one left out still gets
        // the numbers 400 and 48.
        if (node)
            pll.SetPLLParameters(i, LeadingDigits(node, "p", "400"), LeadingDigits(node, "q", "48"), true);
        else
            pll.SetPLLParameters(i, 400, 48, false);
    }
    for (int output = 0; output < zpCPLL22393::OUTPUT_COUNT; ++output)
    {
        const wxString name = wxString::Format("output%d", output);
        const wxXmlNode* node = GetParamNode(name);
        pll.SetOutputSource(output,
                            ClockSourceOf(node ? node->GetAttribute("source", "ref") : wxString("ref")));
        pll.SetOutputDivider(output, LeadingDigits(node, "divider", "8"));
        // Source and divider come from attributes, but this switch comes from the element's text,
        // which must be exactly "on".
        pll.SetOutputEnable(output, GetParamValue(name) == "on");
    }

    if (!HasParam("label"))
    {
        device->Lock()->SetPLL22393Configuration(pll);
        return nullptr;
    }
    // The button's own setting is what the chip's image holds, as the chip would read it back.
    zpTPLL22393ProgramInfo image{};
    pll.GetProgrammingInfo(image);
    auto model = std::make_unique<zpCPLL22393>();
    model->InitFromProgrammingInfo(image);
    model->SetReference(pll.GetReference());
    auto* button = new zpCPanelPLL22393(*device, std::move(model));
    CreateButtonControl(*this, button, GetText("label"), GetStyle("style", 0));
    // Only model was moved into the button, so pll still holds the values as parsed and can be
    // described here.
    button->SetToolTip(zpCPanelPLL22393::Describe(pll));
    // The button lives as a child of the panel; the element adds no object of its own.
    return nullptr;
}

bool zpCXmlPll22393Handler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpPLL22393");
}
