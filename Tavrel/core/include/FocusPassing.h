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

// Tab and Shift+Tab pressed in the control, or in a window inside it, move the focus to the next or
// the previous control of its window, as they do from any control. A property grid keeps them for
// itself: it moves into its own row editor, and from there to the grid's next sibling in its
// parent, which is none or a hidden page of a book; the focus then stays in the grid or goes where
// no key reaches.
void LetTabLeave(wxWindow* control);
