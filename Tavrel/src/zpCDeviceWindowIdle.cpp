// The device window's part in the toolkit's idle processing.

#include "zpCDeviceWindow.h"

// The toolkit follows every event it dispatches, each tick of every device window's timers among
// them, with idle processing that walks the whole window tree; with a window per board that walk
// would be most of what the program does while it waits. What a user needs of it here is the
// keyboard order: the toolkit rebuilds a window's native focus chain at idle time after a child
// came or went. So the controls are walked once after a window came or went among them, which is
// also when the controls asking for idle or update-UI events are looked for (a window is marked
// for them where it is made); otherwise, a few times a second by the real clock as the toolkit's
// timers are, only those get idle processing, and the window's own controls, of which none
// asks, cost nothing. The top-level windows the window owns (panels, component list, log,
// dialogs) are walked in the toolkit's own round of all top-level windows, so not again from here.
bool zpCDeviceWindow::SendIdleEvents(wxIdleEvent& event)
{
    OnInternalIdle();
    bool more = false;
    if (wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || HasExtraStyle(wxWS_EX_PROCESS_IDLE))
    {
        event.SetEventObject(this);
        HandleWindowEvent(event);
        more = event.MoreRequested();
    }
    const auto walkAll = [this, &event, &more]
    {
        for (wxWindow* child : GetChildren())
            if (!child->IsTopLevel() && child->SendIdleEvents(event))
                more = true;
    };
    if (m_controlsChanged)
    {
        m_controlsChanged = false;
        walkAll();
        m_askingControls.clear();
        FindAskingControls(this);
        return more;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextControlsIdle)
        return more;
    m_nextControlsIdle = now + ControlsIdleInterval;
    // Told to send the events to every window, the toolkit has every control ask.
    if (wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || wxUpdateUIEvent::GetMode() == wxUPDATE_UI_PROCESS_ALL)
    {
        walkAll();
        return more;
    }
    for (wxWindow* control : m_askingControls)
        if (control && control->SendIdleEvents(event))
            more = true;
    return more;
}

void zpCDeviceWindow::FindAskingControls(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        if (AsksForIdleProcessing(*child))
            m_askingControls.emplace_back(child);
        else
            FindAskingControls(child);
    }
}

bool zpCDeviceWindow::AsksForIdleProcessing(const wxWindow& window)
{
    return wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL ||
           wxUpdateUIEvent::GetMode() == wxUPDATE_UI_PROCESS_ALL ||
           window.HasExtraStyle(wxWS_EX_PROCESS_IDLE) || window.HasExtraStyle(wxWS_EX_PROCESS_UI_UPDATES);
}

void zpCDeviceWindow::OnControlCame(wxWindowCreateEvent& event)
{
    NoteControlCameOrWent(event.GetWindow());
    event.Skip();
}

void zpCDeviceWindow::OnControlWent(wxWindowDestroyEvent& event)
{
    // The window's own event may come while it is being torn down: nothing of it is touched then.
    if (event.GetWindow() != this)
        NoteControlCameOrWent(event.GetWindow());
    event.Skip();
}

// The events of every window below come up here, those of the owned top-level windows' own
// children too; only the window's own controls count.
void zpCDeviceWindow::NoteControlCameOrWent(const wxWindow* window)
{
    for (; window && window != this; window = window->GetParent())
        if (window->IsTopLevel())
            return;
    m_controlsChanged = true;
}
