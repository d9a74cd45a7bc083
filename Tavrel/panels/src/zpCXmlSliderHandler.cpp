#include "zpCXmlSliderHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelSlider.h"
#include "zpCXmlInputHandler.h"

#include <limits>

namespace
{
// The toolkit's integer reader gives a 64-bit long here; a number beyond 32 bits is as unreadable
// as it would be with a 32-bit long.
int GetInt(zpXmlResourceHandler& handler, const wxString& property, int defaultValue)
{
    const long value = handler.GetLong(property, defaultValue);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    {
        handler.ReportParamError(
            property, wxString::Format("invalid long specification \"%s\"", handler.GetParamValue(property)));
        return defaultValue;
    }
    return static_cast<int>(value);
}
} // namespace

zpCXmlSliderHandler::zpCXmlSliderHandler(zpCDeviceWindow* window) : zpXmlResourceHandler(window)
{
    AddStyle("HORIZONTAL", 4);
    AddStyle("VERTICAL", 8);
    AddStyle("SHOWLABELS", 0x6000);
}

wxObject* zpCXmlSliderHandler::DoCreateResource()
{
    const std::optional<ElementBinding> binding = GetElementBinding(*this);
    if (!binding)
        return nullptr;
    auto* slider = new zpCPanelSlider;
    const int value = GetInt(*this, "value", 0);
    const int minValue = GetInt(*this, "minvalue", 0);
    const int maxValue = GetInt(*this, "maxvalue", 100);
    const long style = GetStyle("style", 0);
    CreateSliderControl(*this, slider, value, minValue, maxValue, style);
    InstallToolTip(slider, GetText("tooltip"));
    SetupElement(*binding, *slider, slider);
    slider->SendValue();
    RegisterComponent(zpCOMPONENT_SLIDER, slider, wxString(), binding->endpoint, binding->bit);
    return slider;
}

bool zpCXmlSliderHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpSlider");
}
