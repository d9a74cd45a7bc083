#pragma once
// The control creation helpers of the element handlers: each reads the element's "position" and
// "size" (converted by the panel's content window: device-independent pixels, or dialog units with
// "d"), creates the control under the content window with the element's resource id, names the
// window after the element ("-1" without a name), and keeps it in place across DPI changes by
// rescaling from the geometry it was created with.

#include "zpXmlResourceHandler.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <functional>

// What the DPI-changed handler of a control keeps.
struct ControlPlacement
{
    wxSize dpiAtCreation;
    wxWindow* control = nullptr; // not owned
    wxPoint createdPosition;
    wxSize createdSize;

    // Moves and resizes the control to its creation geometry scaled to the new DPI.
    void OnDPIChanged(wxDPIChangedEvent& event) const;
};

// Coordinate * newDpi / oldDpi, rounded, in 64 bits; -1 stays -1.
int ScaleCoordinate(int value, int newDpi, int oldDpi);

// The steps every helper shares; `create` makes the window with (parent, id, position, size).
void PlaceControl(zpXmlResourceHandler& handler, wxWindow* control,
                  const std::function<void(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                           const wxSize& size)>& create);

void CreateStaticTextControl(zpXmlResourceHandler& handler, wxStaticText* control, const wxString& label,
                             long style);
void CreateStaticBoxControl(zpXmlResourceHandler& handler, wxStaticBox* control, const wxString& label,
                            long style);
// The toolkit part of push, trigger, file-pipe and clock-chip buttons.
void CreateButtonControl(zpXmlResourceHandler& handler, wxButton* control, const wxString& label, long style);
void CreateToggleButtonControl(zpXmlResourceHandler& handler, wxToggleButton* control, const wxString& label,
                               long style);
void CreateCheckBoxControl(zpXmlResourceHandler& handler, wxCheckBox* control, const wxString& label,
                           long style);
// The gauge gets the smooth-gauge flag besides the element's style.
void CreateGaugeControl(zpXmlResourceHandler& handler, wxGauge* control, int range, long style);
void CreateSliderControl(zpXmlResourceHandler& handler, wxSlider* control, int value, int minValue,
                         int maxValue, long style);

// Components with a Create(parent, id, position, size, style): combo box, hex display, LED,
// trigger log, trigger message.
template <class Control> void CreateWindowControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 { control->Create(parent, id, position, size, style); });
}

// Components with a Create(parent, id, position, size, style, name): key panel and digit controls.
template <class Control>
void CreateNamedWindowControl(zpXmlResourceHandler& handler, Control* control, long style,
                              const wxString& name)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 { control->Create(parent, id, position, size, style, name); });
}

template <class Control>
void CreateComboboxControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateWindowControl(handler, control, style);
}
template <class Control>
void CreateHexDisplayControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateWindowControl(handler, control, style);
}
template <class Control> void CreateLEDControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateWindowControl(handler, control, style);
}
template <class Control>
void CreateTriggerLogControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateWindowControl(handler, control, style);
}
template <class Control>
void CreateTriggerMessageControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateWindowControl(handler, control, style);
}
template <class Control>
void CreateKeyPanelControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateNamedWindowControl(handler, control, style, _("zpKeyPanel"));
}
template <class Control>
void CreateDigitEntryControl(zpXmlResourceHandler& handler, Control* control, long style)
{
    CreateNamedWindowControl(handler, control, style, "zpDigitEntry");
}
