#pragma once
// A text field that shows a message when a configured trigger-out bit fires (the first entry that
// matches wins) or when a script adds one, in the message's colours, and returns to an empty text
// in the idle colours when the message's time is up.

#include "zpCEventHandler.h"
#include "zpCTavrelMT.h"

#include <wx/colour.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

class zpCPanelTriggerMessage : public wxStaticText, public zpCEventHandler
{
public:
    static constexpr int TIMER_ID = 0;

    zpCPanelTriggerMessage() = default;
    ~zpCPanelTriggerMessage() override;

    // An empty text field that keeps its size whatever the message length.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    // The one-shot timer that ends a message, and the system-colour handler.
    void CreateTimer();

    // Takes the idle colours from the system and registers with the device, if any.
    void SetDevice(const zpCTavrelMT& device);
    // A colour left invalid is the idle colour at the time the message shows, which follows the
    // appearance.
    void AddTrigger(uint8_t endpoint, uint8_t bit, const wxString& message, float delay,
                    const wxColour& background, const wxColour& foreground);
    void OnTrigger(const Event& event);

    // Shows the text; a delay above 0 seconds ends it after that time (restarting a running timer),
    // otherwise it stays until the next message or a timer started earlier.
    void AddMessageFromScript(const wxString& text);
    void AddMessageFromScript(const wxString& text, float delay);
    void AddMessageFromScript(const wxString& text, float delay, const wxColour& background);
    void AddMessageFromScript(const wxString& text, float delay, const wxColour& background,
                              const wxColour& foreground);

    void OnTimer(wxTimerEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    // The timer's interval for a delay in seconds: truncated to whole milliseconds, at least 1 so
    // that every positive delay ends, and at most what the timer can take.
    static int DelayMilliseconds(float delay);

    const wxTimer* GetTimer() const { return timer.get(); }
    const wxColour& GetIdleBackground() const { return idleBackground; }
    const wxColour& GetIdleForeground() const { return idleForeground; }

private:
    struct Entry
    {
        uint8_t endpoint;
        uint8_t bit;
        wxString message;
        float delay;
        wxColour background;
        wxColour foreground;
    };

    void TakeSystemColours();

    std::vector<Entry> entries;
    zpCTavrelMT device;
    std::unique_ptr<wxTimer> timer;
    wxColour idleBackground;
    wxColour idleForeground;
};
