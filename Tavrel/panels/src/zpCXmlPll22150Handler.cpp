#include "zpCXmlPll22150Handler.h"

#include "zpCControlCreation.h"
#include "zpCPanelPLL22150.h"
#include "zpCTavrel.h"
#include "zpCXmlClockChipSupport.h"

#include <wx/xml/xml.h>

#include <algorithm>
#include <climits>

namespace
{
constexpr double REFERENCE_MHZ = 48.0;

// The toolkit's integers are 64 bits here; the model takes ints, and a value beyond them must
// not wrap into its range.
int ToInt(long value)
{
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

zpCPLL22150::DividerSource DividerSourceOf(const wxXmlNode* node)
{
    const wxString source = node ? node->GetAttribute("source", "ref") : wxString("ref");
    return source == "ref" ? zpCPLL22150::DivSrc_Ref : zpCPLL22150::DivSrc_VCO;
}

zpCPLL22150::ClockSource ClockSourceOf(const wxString& source)
{
    static const struct
    {
        const char* name;
        zpCPLL22150::ClockSource source;
    } sources[] = {{"div1byn", zpCPLL22150::ClkSrc_Div1ByN}, {"div1by2", zpCPLL22150::ClkSrc_Div1By2},
                   {"div1by3", zpCPLL22150::ClkSrc_Div1By3}, {"div2byn", zpCPLL22150::ClkSrc_Div2ByN},
                   {"div2by2", zpCPLL22150::ClkSrc_Div2By2}, {"div2by4", zpCPLL22150::ClkSrc_Div2By4}};
    for (const auto& entry : sources)
        if (source == entry.name)
            return entry.source;
    return zpCPLL22150::ClkSrc_Ref;
}
} // namespace

wxObject* zpCXmlPll22150Handler::DoCreateResource()
{
    const std::optional<zpCTavrelMT> device = DeviceWithClockChip(*this, &zpTDeviceInfo::isPLL22150Supported);
    if (!device)
        return nullptr;

    zpCPLL22150 pll;
    pll.SetReference(REFERENCE_MHZ, true);
    pll.SetVCOParameters(ToInt(GetLong("p", 400)), ToInt(GetLong("q", 48)));
    pll.SetDiv1(DividerSourceOf(GetParamNode("divider1")), ToInt(GetLong("divider1", 4)));
    pll.SetDiv2(DividerSourceOf(GetParamNode("divider2")), ToInt(GetLong("divider2", 4)));
    for (int output = 0; output < zpCPLL22150::OUTPUT_COUNT; ++output)
    {
        const wxString name = wxString::Format("%s%d", "output", output);
        const wxXmlNode* node = GetParamNode(name);
        pll.SetOutputSource(output,
                            ClockSourceOf(node ? node->GetAttribute("source", "ref") : wxString("ref")));
        pll.SetOutputEnable(output, GetParamValue(name) == "on");
    }

    if (!HasParam("label"))
    {
        device->Lock()->SetPLL22150Configuration(pll);
        return nullptr;
    }
    // The button's own setting is what the chip's image holds, as the chip would read it back.
    zpTPLL22150ProgramInfo image{};
    pll.GetProgrammingInfo(image);
    auto model = std::make_unique<zpCPLL22150>();
    model->InitFromProgrammingInfo(image);
    model->SetReference(pll.GetReference(), true);
    auto* button = new zpCPanelPLL22150(*device, std::move(model));
    CreateButtonControl(*this, button, GetText("label"), GetStyle("style", 0));
    button->SetToolTip(zpCPanelPLL22150::Describe(pll));
    // The button lives as a child of the panel; the element adds no object of its own.
    return nullptr;
}

bool zpCXmlPll22150Handler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpPLL22150");
}
