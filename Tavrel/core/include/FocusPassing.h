#pragma once
// A control that greys out while it has the focus keeps it on this toolkit, where no key reaches
// it any more: a dialog's keys, Escape among them, then go nowhere until Tab is pressed. A
// control about to grey out hands the focus on to the next one that takes it.

class wxUpdateUIEvent;
class wxWindow;

// Moves the focus from the control to the next control that takes it, when the control has it.
void PassFocusOn(wxWindow* control);

// The control's state in an update-UI handler of its own, handing the focus on first when it
// greys out.
void EnablePassingFocus(wxUpdateUIEvent& event, wxWindow* control, bool enable);

// Greys the control out, handing the focus on first.
void DisablePassingFocus(wxWindow* control);
