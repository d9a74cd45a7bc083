#pragma once
// A coloured, labelled area of a panel that turns the keyboard into device inputs while it has
// the focus: held keys hold a wire-in bit, toggle keys flip one, trigger keys pulse a trigger-in
// on press or on release. Its script callback sees every key first.

#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"

#include <wx/control.h>
#include <wx/timer.h>

#include <cstdint>
#include <vector>

class wxDC;

// The event handed to the key panel's script callback.
struct zpCKeyCallbackEvent : zpCCallbackEvent
{
    bool keyDown = false; // a press, else a release
    int keyCode = 0;      // the toolkit's code, keypad operators as in the key-name table
};

class zpCKeyPanel : public wxControl, public zpCPanelElement
{
public:
    struct KeyEntry
    {
        enum Kind : uint32_t
        {
            TriggerOnRelease = 0,
            TriggerOnPress = 1,
            Toggle = 2,
            Held = 3
        };
        uint32_t kind = Held;
        int32_t keyCode = -1; // -1: never matches
        uint8_t endpoint = 0;
        uint8_t bit = 0;
        uint8_t state = 0; // 0x00 or 0xFF for held and toggle entries
    };

    zpCKeyPanel();
    ~zpCKeyPanel() override;

    // No border, every key wanted, window name "control"; the style and name given are not used.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                const wxString& name);

    void SetDevice(const zpCTavrelMT& holder) { keyDevice = holder; }
    // A colour of its own, kept across appearance changes. Not repainted here.
    void SetColor(const wxColour& colour);

    void AddKeyButton(int keyCode, uint8_t endpoint, uint8_t bit);
    void AddKeyToggle(int keyCode, uint8_t endpoint, uint8_t bit);
    void AddKeyTrigger(int keyCode, bool onRelease, uint8_t endpoint, uint8_t bit);

    const std::vector<KeyEntry>& GetEntries() const { return entries; }
    const wxColour& GetColor() const { return colour; }
    int GetFadeLevel() const { return fadeLevel; }
    bool IsFading() const { return fadeTimer.IsRunning(); }

    // What a paint shows, drawn into any device context.
    void Draw(wxDC& dc);

    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

private:
    // Under the lock: the script first; false when it prevented the panel's own action.
    bool RunCallback(zpCTavrel* device, bool keyDown, int keyCode);
    static void SetBit(zpCTavrel& device, const KeyEntry& entry, bool on);

    zpCTavrelMT keyDevice;
    std::vector<KeyEntry> entries;
    wxColour colour;
    bool customColour = false;
    bool hot = false;
    int32_t fadeLevel = 0;
    wxTimer fadeTimer;

    wxDECLARE_EVENT_TABLE();
};
