#pragma once
// One nibble of a wire-out shown as a single large hexadecimal digit, with an optional label
// under it.

#include "zpCEventHandler.h"
#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"

#include <wx/control.h>

class wxDC;

struct zpCHexDisplayCallbackEvent : zpCCallbackEvent
{
    uint32_t value = 0; // the nibble, 0 to 15
    uint32_t GetValue() const { return value; }
};

class zpCPanelHexDisplay : public wxControl, public zpCEventHandler, public zpCPanelElement
{
public:
    zpCPanelHexDisplay() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    // Keeps the low four bits; repaints only when the digit changes.
    void SetValue(uint32_t value);
    uint32_t GetValue() const { return m_value; }
    // Does not repaint.
    void SetColor(const wxColour& colour) { m_colour = colour; }
    const wxColour& GetColor() const { return m_colour; }
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;

    // Draws the whole control; the paint handler draws into the window, tests into a bitmap.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnWireOut(const Event& event);

    wxColour m_colour{200, 0, 0};
    uint32_t m_value = 0;

    wxDECLARE_EVENT_TABLE();
};
