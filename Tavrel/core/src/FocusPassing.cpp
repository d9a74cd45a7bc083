#include "FocusPassing.h"

#include <wx/event.h>
#include <wx/window.h>

void PassFocusOn(wxWindow* control)
{
    if (!control || wxWindow::FindFocus() != control)
        return;
    control->Navigate(wxNavigationKeyEvent::IsForward);
    // The last control of its window: the one before it.
    if (wxWindow::FindFocus() == control)
        control->Navigate(wxNavigationKeyEvent::IsBackward);
}

void EnablePassingFocus(wxUpdateUIEvent& event, wxWindow* control, bool enable)
{
    if (!enable)
        PassFocusOn(control);
    event.Enable(enable);
}

void DisablePassingFocus(wxWindow* control)
{
    PassFocusOn(control);
    control->Disable();
}
