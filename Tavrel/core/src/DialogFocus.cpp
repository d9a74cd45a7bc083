#include "DialogFocus.h"

#include <wx/radiobut.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace
{

// Tab stops on a group of radio buttons once, at the one selected.
wxWindow* StopOfGroup(wxRadioButton* radio)
{
    for (wxRadioButton* button = radio->GetFirstInGroup(); button; button = button->GetNextInGroup())
        if (button->GetValue() && button->IsShown() && button->IsEnabled())
            return button;
    return radio;
}

// The first control inside the window that Tab stops on, depth first in tab order.
wxWindow* FirstTabStop(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled())
            continue;
        if (child->GetChildren().empty())
        {
            if (auto* radio = dynamic_cast<wxRadioButton*>(child))
                return StopOfGroup(radio);
            if (child->CanAcceptFocusFromKeyboard())
                return child;
        }
        else if (wxWindow* inner = FirstTabStop(child))
            return inner;
    }
    return nullptr;
}

struct Shown
{
    wxWeakRef<wxTopLevelWindow> dialog;
    std::function<wxWindow*()> firstArea;
};

bool HasFocusInside(GtkWidget* focus, wxWindow* area)
{
    return focus && (focus == area->m_widget || gtk_widget_is_ancestor(focus, area->m_widget));
}

// On the X server's map notice: the window is viewable then, and may take the input focus. The
// toolkit's present asks a window manager to activate it and, without one, sets the X focus. A
// control the dialog gave the focus before it was shown keeps it.
gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data)
{
    const Shown& shown = *static_cast<Shown*>(data);
    gtk_window_present(GTK_WINDOW(widget));
    wxTopLevelWindow* dialog = shown.dialog;
    if (!dialog)
        return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    wxWindow* area = shown.firstArea ? shown.firstArea() : nullptr;
    if (area ? !HasFocusInside(focus, area) : !focus)
        if (wxWindow* first = FirstTabStop(area ? area : dialog))
            first->SetFocus();
    return FALSE;
}

void Forget(gpointer data, GClosure*)
{
    delete static_cast<Shown*>(data);
}

} // namespace

void ActivateWhenShown(wxTopLevelWindow* dialog, std::function<wxWindow*()> firstArea)
{
    g_signal_connect_data(dialog->m_widget, "map-event", G_CALLBACK(OnMapped),
                          new Shown{dialog, std::move(firstArea)}, Forget, GConnectFlags(0));
}

wxWindow* ActiveTopLevelWindow()
{
    if (wxWindow* focus = wxWindow::FindFocus())
        if (wxWindow* top = wxGetTopLevelParent(focus); top && top->IsShown())
            return top;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top && top->IsShown() && top->IsActive())
            return top;
    return nullptr;
}

zpCFocusReturn::zpCFocusReturn(wxWindow* over)
    : m_window(over ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(over)) : nullptr),
      m_focus(wxWindow::FindFocus())
{
    if (m_focus && wxGetTopLevelParent(m_focus) != m_window.get())
        m_focus = nullptr;
}

zpCFocusReturn::~zpCFocusReturn()
{
    if (!m_window || !m_window->IsShown() || m_window->IsBeingDeleted())
        return;
    m_window->Raise();
    if (m_focus && m_focus->IsShownOnScreen())
        m_focus->SetFocus();
}
