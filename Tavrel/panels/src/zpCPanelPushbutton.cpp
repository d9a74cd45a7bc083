#include "zpCPanelPushbutton.h"

#include "zpCInputAction.h"
#include "zpCTavrel.h"

#include <dlfcn.h>

namespace
{
// The toolkit's signal connection, looked up at run time like the other desktop calls, so no
// desktop headers are needed.
using ConnectFn = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                    void (*destroy)(void*, void*), int flags);

// The native button keeps the pointer grabbed from press to release; when another window breaks
// that grab, the release goes elsewhere. Reported to the button as a lost capture.
int OnGrabBroken(void*, void*, void* data)
{
    auto* button = static_cast<zpCPanelPushbutton*>(data);
    wxMouseCaptureLostEvent lost(button->GetId());
    lost.SetEventObject(button);
    button->HandleWindowEvent(lost);
    return 0; // the native button resets its own look too
}
} // namespace

void zpCPanelPushbutton::WatchGrab()
{
    static const auto connect = reinterpret_cast<ConnectFn>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    if (connect && GetHandle())
        connect(GetHandle(), "grab-broken-event", reinterpret_cast<void (*)()>(&OnGrabBroken), this, nullptr,
                0);
}

void zpCPanelPushbutton::OnLeftDown(wxMouseEvent& event)
{
    pressed = true;
    Write(true);
    event.Skip();
}

void zpCPanelPushbutton::OnLeftUp(wxMouseEvent& event)
{
    pressed = false;
    Write(false);
    event.Skip();
}

void zpCPanelPushbutton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Only a press still held is released; a later real release clears the bit once more.
    if (!pressed)
        return;
    pressed = false;
    Write(false);
}

void zpCPanelPushbutton::Write(bool down)
{
    RunInputAction(*this, this, "zpCPanelPushbutton *",
                   [&](zpCTavrel& device)
                   {
                       device.SetWireInValue(static_cast<int32_t>(address), down ? 0xFFFFFFFF : 0, mask);
                       device.UpdateWireIns();
                   });
}

// The handlers, at the end so the formatter leaves the table alone.
// clang-format off
wxBEGIN_EVENT_TABLE(zpCPanelPushbutton, wxButton)
    EVT_LEFT_DOWN(zpCPanelPushbutton::OnLeftDown)
    EVT_LEFT_UP(zpCPanelPushbutton::OnLeftUp)
    EVT_MOUSE_CAPTURE_LOST(zpCPanelPushbutton::OnCaptureLost)
wxEND_EVENT_TABLE()
