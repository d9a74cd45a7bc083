/*
 * Turns key presses into wire and trigger signals on a device while the panel has the focus, which
 * it takes when the pointer enters. Key entries are registered first; each key event then locks
 * the device, lets a script callback veto it, and runs the entries with that key code in the order
 * they were added. Separately, a timer moves a fade level up or down according to the hot flag,
 * and Draw turns that level into the fill colour.
 */
#include "zpCKeyPanel.h"

#include "ThemeColors.h"
#include "zpCTavrel.h"
#include "zpKeyNames.h"

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>

namespace
{
// The fade runs in 16 steps, one every 10 ms.
constexpr int FADE_PERIOD_MS = 10;
// The highest level, not the number of levels: they run from 0 to 15, and dividing by 15 makes the
// last one exactly 1.
constexpr int FADE_STEPS = 15;
// The timer and its event table entry must share this id, or OnTimer is not called.
constexpr int FADE_TIMER_ID = 0;

// The fill of the dim look: 80 % of each channel, truncated.
wxColour Dimmed(const wxColour& colour)
{
    return wxColour(static_cast<unsigned char>(colour.Red() * 0.8),
                    static_cast<unsigned char>(colour.Green() * 0.8),
                    static_cast<unsigned char>(colour.Blue() * 0.8));
}

unsigned char Blend(unsigned char bright, unsigned char dim, double t)
{
    return static_cast<unsigned char>(bright * t + dim * (1 - t));
}
} // namespace

zpCKeyPanel::zpCKeyPanel() : fadeTimer(this, FADE_TIMER_ID) {}

zpCKeyPanel::~zpCKeyPanel()
{
    fadeTimer.Stop();
}

// The style and name arguments are ignored. A colour set before creation survives, because the
// theme's colour is picked only when no custom one exists.
bool zpCKeyPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long,
                         const wxString&)
{
    Bind(wxEVT_SYS_COLOUR_CHANGED, &zpCKeyPanel::OnSysColourChanged, this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, position, size, wxBORDER_NONE | wxWANTS_CHARS, wxDefaultValidator,
                           "control"))
        return false;
    if (!customColour)
        colour = PickThemeColor(KeyPanelColor1);
    return true;
}

// From here on neither Create nor a change of system colours replaces the colour. No repaint is
// requested, so it shows with the next one.
void zpCKeyPanel::SetColor(const wxColour& newColour)
{
    colour = newColour;
    customColour = true;
}

// One key may have several entries. The state starts at 0, meaning off, so the first press of a
// toggle switches its bit on.
void zpCKeyPanel::AddKeyButton(int keyCode, uint8_t endpoint, uint8_t bit)
{
    entries.push_back({KeyEntry::Held, keyCode, endpoint, bit, 0});
}

void zpCKeyPanel::AddKeyToggle(int keyCode, uint8_t endpoint, uint8_t bit)
{
    entries.push_back({KeyEntry::Toggle, keyCode, endpoint, bit, 0});
}

void zpCKeyPanel::AddKeyTrigger(int keyCode, bool onRelease, uint8_t endpoint, uint8_t bit)
{
    entries.push_back(
        {onRelease ? KeyEntry::TriggerOnRelease : KeyEntry::TriggerOnPress, keyCode, endpoint, bit, 0});
}

// Returns true when the panel's own actions should go ahead. The script writes its veto into the
// local event, which is read back once the callback returns.
bool zpCKeyPanel::RunCallback(zpCTavrel* device, bool keyDown, int keyCode)
{
    zpCKeyCallbackEvent event;
    event.device = device;
    event.keyDown = keyDown;
    event.keyCode = keyCode;
    RunScriptCallback(this, "zpCKeyPanel *", &event, "zpCKeyCallbackEvent *");
    return !event.preventDefault;
}

void zpCKeyPanel::SetBit(zpCTavrel& device, const KeyEntry& entry, bool on)
{
    // The value is all ones or zero, and the mask selects the one bit. The remainder keeps the
    // shift below 32: bit 35 becomes 3 and the mask 8.
    device.SetWireInValue(entry.endpoint, on ? 0xFFFFFFFF : 0, 1u << (entry.bit % 32));
    device.UpdateWireIns();
}

void zpCKeyPanel::OnKeyDown(wxKeyEvent& event)
{
    const int keyCode = NormaliseKeyCode(event.GetKeyCode());
    wxLogDebug("DOWN: %d", keyCode);
    if (!keyDevice.HasDevice())
        return;
    // The locked device stays in scope through the callback and the loop, so both work on the same
    // locked object.
    zpCTavrelMT::LockedDevice device = keyDevice.Lock();
    if (!RunCallback(device.get(), true, keyCode))
        return;
    // Every matching entry acts, in order; a repeated key-down acts again.
    for (KeyEntry& entry : entries)
    {
        if (entry.keyCode != keyCode)
            continue;
        switch (entry.kind)
        {
        case KeyEntry::TriggerOnPress:
            device->ActivateTriggerIn(entry.endpoint, entry.bit);
            break;
        case KeyEntry::Held:
            entry.state = 0xFF;
            SetBit(*device, entry, true);
            break;
        case KeyEntry::Toggle:
            // Flips between 0 and 0xFF. The cast is needed because ~ works on an int and would
            // otherwise set the higher bits too.
            entry.state = static_cast<uint8_t>(~entry.state);
            wxLogDebug("Toggle: %02x %02x", entry.state, entry.bit);
            SetBit(*device, entry, entry.state == 0xFF);
            break;
        // An entry that triggers on release waits for OnKeyUp.
        default:
            break;
        }
    }
}

// Undoes held bits and fires release triggers; toggles ignore the release. If the callback vetoes
// this event, a held bit stays on.
void zpCKeyPanel::OnKeyUp(wxKeyEvent& event)
{
    const int keyCode = NormaliseKeyCode(event.GetKeyCode());
    wxLogDebug("UP: %d", keyCode);
    if (!keyDevice.HasDevice())
        return;
    zpCTavrelMT::LockedDevice device = keyDevice.Lock();
    if (!RunCallback(device.get(), false, keyCode))
        return;
    for (KeyEntry& entry : entries)
    {
        if (entry.keyCode != keyCode)
            continue;
        if (entry.kind == KeyEntry::TriggerOnRelease)
            device->ActivateTriggerIn(entry.endpoint, entry.bit);
        else if (entry.kind == KeyEntry::Held)
        {
            entry.state = 0;
            SetBit(*device, entry, false);
        }
    }
}

void zpCKeyPanel::OnChar(wxKeyEvent& event)
{
    wxBell();
    wxLogDebug("%s received %d", GetLabel(), event.GetKeyCode());
}

// Taking the focus lets keys arrive without a click. The timer callback reads hot at each tick, so
// a fade reversed halfway goes on from its current level.
void zpCKeyPanel::OnEnter(wxMouseEvent&)
{
    hot = true;
    fadeTimer.Start(FADE_PERIOD_MS);
    SetFocus();
}

void zpCKeyPanel::OnLeave(wxMouseEvent&)
{
    // The focus stays: keys still reach the panel.
    hot = false;
    fadeTimer.Start(FADE_PERIOD_MS);
}

// Moves one level per tick and stops at either end. The refresh follows the stop, so the final
// level is painted as well.
void zpCKeyPanel::OnTimer(wxTimerEvent&)
{
    if (hot)
    {
        fadeLevel = std::min(fadeLevel + 1, FADE_STEPS);
        if (fadeLevel == FADE_STEPS)
            fadeTimer.Stop();
    }
    else
    {
        fadeLevel = std::max(fadeLevel - 1, 0);
        if (fadeLevel == 0)
            fadeTimer.Stop();
    }
    Refresh();
}

// Picks the theme's colour anew, as the stored one belongs to the previous theme.
void zpCKeyPanel::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    event.Skip();
    if (!customColour)
        colour = PickThemeColor(KeyPanelColor1);
}

void zpCKeyPanel::OnPaint(wxPaintEvent&)
{
    // This DC requires the wxBG_STYLE_PAINT that Create sets.
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

// An enabled panel rests at the dimmed colour and reaches its full colour under the pointer; a
// disabled one uses fixed theme colours and ignores the fade level.
void zpCKeyPanel::Draw(wxDC& dc)
{
    const wxSize size = GetClientSize();
    wxColour fill;
    wxColour outline;
    wxColour text;
    if (IsEnabled())
    {
        const wxColour dim = Dimmed(colour);
        const double t = static_cast<double>(fadeLevel) / FADE_STEPS;
        fill = wxColour(Blend(colour.Red(), dim.Red(), t), Blend(colour.Green(), dim.Green(), t),
                        Blend(colour.Blue(), dim.Blue(), t), 255);
        outline = PickThemeColor(KeyPanelColor2);
        text = PickThemeColor(KeyPanelColor4);
    }
    else
    {
        fill = PickThemeColor(KeyPanelColor0);
        outline = PickThemeColor(KeyPanelColor3);
        text = PickThemeColor(KeyPanelColor5);
    }
    dc.SetPen(wxPen(outline, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The font must be set before the label is measured, or the centring would use another font's
    // extent.
    dc.SetFont(GetFont());
    const wxSize extent = dc.GetTextExtent(GetLabel());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(text);
    // A label wider than the panel starts at a negative x and is cut at both ends: 80 in a width
    // of 50 starts at 25 - 40 = -15.
    dc.DrawText(GetLabel(), size.x / 2 - extent.x / 2, size.y / 2 - extent.y / 2);
}

// The handlers, at the end so the formatter leaves the table alone.
// clang-format off
wxBEGIN_EVENT_TABLE(zpCKeyPanel, wxControl)
    EVT_TIMER(FADE_TIMER_ID, zpCKeyPanel::OnTimer)
    EVT_CHAR(zpCKeyPanel::OnChar)
    EVT_KEY_DOWN(zpCKeyPanel::OnKeyDown)
    EVT_KEY_UP(zpCKeyPanel::OnKeyUp)
    EVT_PAINT(zpCKeyPanel::OnPaint)
    EVT_ENTER_WINDOW(zpCKeyPanel::OnEnter)
    EVT_LEAVE_WINDOW(zpCKeyPanel::OnLeave)
wxEND_EVENT_TABLE()
