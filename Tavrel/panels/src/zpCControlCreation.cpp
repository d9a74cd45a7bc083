/*
 * Creates wx controls from an XML resource handler and keeps them in proportion when the display's
 * DPI changes. Each creation function hands PlaceControl a lambda with the control's own Create
 * call. PlaceControl reads position, size and parent from the handler, runs the lambda, names the
 * control and binds a ControlPlacement to its DPI event. That record keeps the geometry and DPI of
 * creation, and later changes are scaled from it.
 */
#include "zpCControlCreation.h"

#include "zpCPanelContent.h"

#include <wx/display.h>

#include <cmath>

namespace
{
// Asks the window first, then the default display, and settles for 96 when neither gives two
// positive axes, so the result can serve as a divisor in ScaleCoordinate.
wxSize DisplayDPI(wxWindow* window)
{
    wxSize dpi = window->GetDPI();
    if (dpi.x <= 0 || dpi.y <= 0)
        dpi = wxDisplay().GetPPI();
    if (dpi.x <= 0 || dpi.y <= 0)
        dpi = wxSize(96, 96);
    return dpi;
}
} // namespace

// Rounds halves away from zero: 75 at 96 DPI becomes 75 * 144 / 96 = 112.5, so 113 at 144 DPI. The
// value -1 stands for a default coordinate in wx and must come through unscaled.
int ScaleCoordinate(int value, int newDpi, int oldDpi)
{
    if (value == -1 || oldDpi <= 0)
        return value;
    // The product is taken in 64 bits because it could overflow an int.
    const int64_t scaled = static_cast<int64_t>(value) * newDpi;
    return static_cast<int>(std::llround(static_cast<double>(scaled) / oldDpi));
}

// Starts from the geometry at creation rather than the current one, so rounding errors do not add
// up over repeated moves between displays.
void ControlPlacement::OnDPIChanged(wxDPIChangedEvent& event) const
{
    const wxSize newDpi = event.GetNewDPI();
    const wxSize size(ScaleCoordinate(createdSize.x, newDpi.x, dpiAtCreation.x),
                      ScaleCoordinate(createdSize.y, newDpi.y, dpiAtCreation.y));
    const wxPoint position(ScaleCoordinate(createdPosition.x, newDpi.x, dpiAtCreation.x),
                           ScaleCoordinate(createdPosition.y, newDpi.y, dpiAtCreation.y));
    // A -1 in the position keeps the current coordinate, and wxSIZE_AUTO lets the control choose a
    // width or height of -1.
    control->SetSize(position.x, position.y, size.x, size.y, wxSIZE_AUTO);
    // The toolkit's own handling and other handlers still run.
    event.Skip();
}

void PlaceControl(zpXmlResourceHandler& handler, wxWindow* control,
                  const std::function<void(wxWindow*, wxWindowID, const wxPoint&, const wxSize&)>& create)
{
    const wxPoint position = handler.GetPosition("position");
    const wxSize size = handler.GetSize("size");
    wxWindow* parent = handler.GetParentAsWindow();
    // A panel's components go to its groups, in the content window's coordinates.
    if (auto* content = dynamic_cast<zpCPanelContent*>(parent))
        parent = content->GroupForNextComponent();
    // The window must exist before its DPI is read below.
    create(parent, handler.GetID(), position, size);
    control->SetName(handler.GetName());
    ControlPlacement placement{DisplayDPI(control), control, position, size};
    // The handler holds its own copy of placement. The raw control pointer in it stays valid
    // because the handler belongs to that same control.
    control->Bind(wxEVT_DPI_CHANGED,
                  [placement](wxDPIChangedEvent& event) { placement.OnDPIChanged(event); });
}

void CreateStaticTextControl(zpXmlResourceHandler& handler, wxStaticText* control, const wxString& label,
                             long style)
{
    // Capturing by reference works because PlaceControl calls the lambda before it returns.
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 {
                     // With its whole size given, the text would still measure its label to
                     // take the label's size first, only to take the given one right after.
                     const long noMeasuring = size.IsFullySpecified() ? wxST_NO_AUTORESIZE : 0;
                     control->Create(parent, id, label, position, size, style | noMeasuring, "staticText");
                     // A later label sizes the text to it, as without the flag.
                     control->SetWindowStyleFlag(control->GetWindowStyleFlag() & ~noMeasuring);
                 });
}

void CreateStaticBoxControl(zpXmlResourceHandler& handler, wxStaticBox* control, const wxString& label,
                            long style)
{
    // The window name given in the lambda lasts through creation only: PlaceControl then sets the
    // handler's name.
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 { control->Create(parent, id, label, position, size, style, "groupBox"); });
}

void CreateButtonControl(zpXmlResourceHandler& handler, wxButton* control, const wxString& label, long style)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size) {
                     control->Create(parent, id, label, position, size, style, wxDefaultValidator, "button");
                 });
}

void CreateToggleButtonControl(zpXmlResourceHandler& handler, wxToggleButton* control, const wxString& label,
                               long style)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 { control->Create(parent, id, label, position, size, style, wxDefaultValidator, "check"); });
}

void CreateCheckBoxControl(zpXmlResourceHandler& handler, wxCheckBox* control, const wxString& label,
                           long style)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 { control->Create(parent, id, label, position, size, style, wxDefaultValidator, "check"); });
}

void CreateGaugeControl(zpXmlResourceHandler& handler, wxGauge* control, int range, long style)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size) {
                     // The smooth flag is added whatever style the caller passes.
                     control->Create(parent, id, range, position, size, style | wxGA_SMOOTH,
                                     wxDefaultValidator, "gauge");
                 });
}

void CreateSliderControl(zpXmlResourceHandler& handler, wxSlider* control, int value, int minValue,
                         int maxValue, long style)
{
    PlaceControl(handler, control,
                 [&](wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
                 {
                     control->Create(parent, id, value, minValue, maxValue, position, size, style,
                                     wxDefaultValidator, "slider");
                 });
}
