/*
 * Shows a short text in chosen colours when a trigger bit fires or a script asks, and can clear it
 * after a delay. Device events are matched against the registered entries, and every route ends in
 * the AddMessageFromScript overload that takes both colours. That one starts the timer, whose
 * handler restores the empty idle look. CreateTimer has to run before messages can expire, and
 * SetDevice is what first loads the idle colours.
 */
#include "zpCPanelTriggerMessage.h"

#include "zpCTavrel.h"
#include "zpTriggerBit.h"

#include <wx/settings.h>

#include <climits>
#include <cmath>

zpCPanelTriggerMessage::~zpCPanelTriggerMessage()
{
    // The timer goes first, so it cannot fire while the rest is torn down.
    timer.reset();
    // The device window removed every handler from the device before destroying the panels.
    DestroySubscriptions();
}

bool zpCPanelTriggerMessage::Create(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                    const wxSize& size, long style)
{
    // Without automatic resizing the control keeps its given size whatever the length of the
    // message.
    return wxStaticText::Create(parent, id, wxString(), position, size, style | wxST_NO_AUTORESIZE);
}

void zpCPanelTriggerMessage::CreateTimer()
{
    timer = std::make_unique<wxTimer>(this, TIMER_ID);
    Bind(wxEVT_TIMER, &zpCPanelTriggerMessage::OnTimer, this, TIMER_ID);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &zpCPanelTriggerMessage::OnSysColourChanged, this);
}

void zpCPanelTriggerMessage::SetDevice(const zpCTavrelMT& holder)
{
    // Loaded before the handler is registered, so the first trigger already finds the idle
    // colours.
    TakeSystemColours();
    device = holder;
    if (device.HasDevice())
        device.Lock()->AddEventHandler(this);
}

void zpCPanelTriggerMessage::AddTrigger(uint8_t endpoint, uint8_t bit, const wxString& message, float delay,
                                        const wxColour& background, const wxColour& foreground)
{
    entries.push_back({endpoint, bit, message, delay, background, foreground});
    Subscribe(endpoint, TriggerOutEvent, &zpCPanelTriggerMessage::OnTrigger);
}

// The first matching entry wins, so the order of AddTrigger calls sets the priority when several
// bits arrive in one event.
void zpCPanelTriggerMessage::OnTrigger(const Event& event)
{
    for (const Entry& entry : entries)
    {
        if (entry.endpoint != event.endpoint || !IsTriggerBitSet(event.value, entry.bit))
            continue;
        AddMessageFromScript(entry.message, entry.delay,
                             entry.background.IsOk() ? entry.background : idleBackground,
                             entry.foreground.IsOk() ? entry.foreground : idleForeground);
        return;
    }
}

void zpCPanelTriggerMessage::AddMessageFromScript(const wxString& text)
{
    AddMessageFromScript(text, 0.0f, idleBackground, idleForeground);
}

void zpCPanelTriggerMessage::AddMessageFromScript(const wxString& text, float delay)
{
    AddMessageFromScript(text, delay, idleBackground, idleForeground);
}

void zpCPanelTriggerMessage::AddMessageFromScript(const wxString& text, float delay,
                                                  const wxColour& background)
{
    AddMessageFromScript(text, delay, background, idleForeground);
}

void zpCPanelTriggerMessage::AddMessageFromScript(const wxString& text, float delay,
                                                  const wxColour& background, const wxColour& foreground)
{
    SetBackgroundColour(background);
    SetForegroundColour(foreground);
    // Shown as it stands: an "&" in a message is no mnemonic.
    SetLabelText(text);
    Refresh();
    // Not above 0 (NaN included): the timer is neither started nor stopped.
    if (timer && delay > 0)
        timer->StartOnce(DelayMilliseconds(delay));
}

// Converts seconds to whole milliseconds within 1 to INT_MAX: 1.5 gives 1500, 0.0004 truncates to
// 0 and becomes 1, and 3000000 is capped. The limits are checked as doubles because converting an
// out-of-range value to int is undefined.
int zpCPanelTriggerMessage::DelayMilliseconds(float delay)
{
    const double milliseconds = std::trunc(static_cast<double>(delay) * 1000.0);
    if (milliseconds < 1)
        return 1;
    if (milliseconds >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(milliseconds);
}

void zpCPanelTriggerMessage::OnTimer(wxTimerEvent& /*event*/)
{
    SetBackgroundColour(idleBackground);
    SetForegroundColour(idleForeground);
    SetLabelText(wxString());
    Refresh();
}

// A message on show keeps its text but takes the new idle colours in place of its own.
void zpCPanelTriggerMessage::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    TakeSystemColours();
    SetBackgroundColour(idleBackground);
    SetForegroundColour(idleForeground);
    Refresh();
    event.Skip();
}

void zpCPanelTriggerMessage::TakeSystemColours()
{
    idleBackground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    idleForeground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
}
