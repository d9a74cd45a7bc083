#pragma once
// A button that holds one wire-in bit high while the left mouse button is held down on it.

#include "zpCPanelElement.h"

#include <wx/button.h>

class zpCPanelPushbutton : public wxButton, public zpCPanelElement
{
public:
    zpCPanelPushbutton() = default;

    // Also follows the toolkit's pointer grab, so a release that never arrives (the grab was
    // taken by another window) still clears the bit. Call once the control exists.
    void WatchGrab();

    bool IsPressed() const { return pressed; }

    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

private:
    void Write(bool down);

    bool pressed = false;

    wxDECLARE_EVENT_TABLE();
};
