/*
 * Creates a slider from a "zpSlider" element, binds it to an endpoint and bit, and registers it as
 * a component. The range is 0 to 100 with a value of 0 unless the element says otherwise.
 */
#include "zpCXmlSliderHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelSlider.h"
#include "zpCXmlInputHandler.h"

zpCXmlSliderHandler::zpCXmlSliderHandler(zpCProfileHost* window) : zpXmlResourceHandler(window)
{
    AddStyle("HORIZONTAL", 4);
    AddStyle("VERTICAL", 8);
    AddStyle("SHOWLABELS", 0x6000);
}

wxObject* zpCXmlSliderHandler::DoCreateResource()
{
    const std::optional<ElementBinding> binding = GetElementBinding(*this);
    // Checked before the slider is allocated, so this exit leaves nothing to free.
    if (!binding)
        return nullptr;
    auto* slider = new zpCPanelSlider;
    const int value = GetInt32(*this, "value", 0);
    const int minValue = GetInt32(*this, "minvalue", 0);
    const int maxValue = GetInt32(*this, "maxvalue", 100);
    const long style = GetStyle("style", 0);
    CreateSliderControl(*this, slider, value, minValue, maxValue, style);
    InstallToolTip(slider, GetText("tooltip"));
    SetupElement(*binding, *slider, slider);
    // Sent only after SetupElement has been given the binding.
    slider->SendValue();
    RegisterComponent(zpCOMPONENT_SLIDER, slider, wxString(), binding->endpoint, binding->bit);
    return slider;
}

bool zpCXmlSliderHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpSlider");
}
