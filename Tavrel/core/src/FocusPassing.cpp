#include "FocusPassing.h"

#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace
{

// The controls of the window in the order Tab walks them: its children in tab order, each
// container's own controls in its place. A container is no stop of its own: a panel whose
// controls are all grey would take the focus, and its keys would reach no control.
void CollectTabStops(wxWindow* window, wxWindow* keep, std::vector<wxWindow*>& stops)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel() || !child->IsShown())
            continue;
        if (child == keep || (child->GetChildren().empty() && child->CanAcceptFocusFromKeyboard()))
            stops.push_back(child);
        else if (child->IsEnabled())
            CollectTabStops(child, keep, stops);
    }
}

} // namespace

// The toolkit's own navigation, asked from a dialog's button, moved the focus to no other
// control and left the dialog without a focused widget once the button greyed out, where
// Escape reached nothing; the tab stops are walked here instead.
void PassFocusOn(wxWindow* control)
{
    if (!control || wxWindow::FindFocus() != control)
        return;
    std::vector<wxWindow*> stops;
    CollectTabStops(wxGetTopLevelParent(control), control, stops);
    const auto at = std::find(stops.begin(), stops.end(), control);
    if (at == stops.end())
        return;
    // The next stop after the control, round the window as Tab goes.
    std::rotate(stops.begin(), at, stops.end());
    if (stops.size() > 1)
        stops[1]->SetFocus();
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

void LetTabLeave(wxWindow* control)
{
    control->Bind(wxEVT_CHAR_HOOK,
                  [control](wxKeyEvent& event)
                  {
                      wxWindow* top = wxGetTopLevelParent(control);
                      if (event.GetKeyCode() != WXK_TAB || (event.GetModifiers() & ~wxMOD_SHIFT) || !top)
                      {
                          event.Skip();
                          return;
                      }
                      // From the control itself the window's own Tab goes past it: from a window
                      // inside it, it would stop on the control first.
                      control->SetFocus();
                      g_signal_emit_by_name(top->m_widget, "move-focus",
                                            event.ShiftDown() ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
                  });
}
