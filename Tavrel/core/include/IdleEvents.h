#pragma once
// Idle and update-UI events go only to the windows marked for them. Left to itself, the toolkit
// follows every event it dispatches (each tick of every device window's timers among them) with
// a walk over the whole window tree that sends both events to every window on the way; with a
// device window per board that walk is most of what the program does while it waits. A window
// that relies on either event is marked where its handler is bound.

#include <utility>

#include <wx/event.h>
#include <wx/window.h>

// Both events to the marked windows only. Set when the application object is made, before any
// window, so that the window tests run the way the program does.
inline void DeliverIdleEventsOnlyToMarkedWindows()
{
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

// A window that the toolkit's own code needs idle events for (the property grid does its put-off
// work with them, a data-view editor takes the focus with one).
inline void MarkForIdleEvents(wxWindow* window)
{
    window->SetExtraStyle(window->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
}

// A window whose update-UI handler the toolkit binds itself (the tools of a tool bar).
inline void MarkForUpdateUI(wxWindow* window)
{
    window->SetExtraStyle(window->GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);
}

// Binds an update-UI handler to the window and marks the window for it.
template <typename... Arguments> void BindUpdateUI(wxWindow* window, Arguments&&... handler)
{
    MarkForUpdateUI(window);
    window->Bind(wxEVT_UPDATE_UI, std::forward<Arguments>(handler)...);
}
