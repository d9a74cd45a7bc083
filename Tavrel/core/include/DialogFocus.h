#pragma once
// Where the keys go as a modal dialog comes and goes. A dialog the program opens is the active
// window once it is on the screen, with the focus in one of its controls: on a screen without a
// window manager nothing else gives it the keys, which stayed with the window under the pointer.
// Once it has closed, the window it was over is active again with the focus where it was: the
// toolkit otherwise hands the keys to whichever window it took as the dialog's parent.

#include <functional>

#include <wx/toplevel.h>
#include <wx/weakref.h>

class wxWindow;

// Makes the dialog the active window each time the X server shows it. The focus goes to the first
// tab stop inside the window `firstArea` gives then (a notebook's page, which the toolkit passes
// over for the notebook's tabs, where Up, Down and the digits do nothing) when it is not inside
// it already; without one, to the dialog's first tab stop when no control of the dialog has it.
void ActivateWhenShown(wxTopLevelWindow* dialog, std::function<wxWindow*()> firstArea = {});

// The shown top-level window the user works in: the one that holds the focus, else the one the
// window manager made active; null when there is none.
wxWindow* ActiveTopLevelWindow();

// Made before a modal dialog over the window is shown, and ended once it has closed: the window's
// top-level window is made active again with the focus on the control that had it, where both are
// still shown.
class zpCFocusReturn
{
public:
    explicit zpCFocusReturn(wxWindow* over);
    ~zpCFocusReturn();

    zpCFocusReturn(const zpCFocusReturn&) = delete;
    zpCFocusReturn& operator=(const zpCFocusReturn&) = delete;

private:
    wxWeakRef<wxTopLevelWindow> m_window;
    wxWeakRef<wxWindow> m_focus;
};
