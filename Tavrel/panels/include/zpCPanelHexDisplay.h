#pragma once
// One nibble of a wire-out shown as a single large hexadecimal digit, with an optional label
// under it.

#include "zpCEventHandler.h"
#include "zpCPanelElement.h"
#include "zpCPixelHeightFont.h"
#include "zpCScriptEvents.h"
#include "zpTCachedAttributes.h"

#include <wx/control.h>

class wxDC;

class zpCPanelHexDisplay : public zpTCachedAttributes<wxControl>,
                           public zpCEventHandler,
                           public zpCPanelElement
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
    // The label's extent in the font, measured on the DC when the label or the font changed.
    wxSize LabelExtent(wxDC& dc, const wxString& label, const wxFont& font);
    void OnPaint(wxPaintEvent& event);
    void OnWireOut(const Event& event);

    wxColour m_colour{200, 0, 0};
    uint32_t m_value = 0;
    zpCPixelHeightFont m_digitFont{wxFONTWEIGHT_BOLD};
    wxString m_measuredLabel;
    wxFont m_measuredLabelFont;
    wxSize m_labelExtent;

    wxDECLARE_EVENT_TABLE();
};
