#include "zpCPanelHexDisplay.h"

#include "ThemeColors.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

wxBEGIN_EVENT_TABLE(zpCPanelHexDisplay, wxControl) EVT_PAINT(zpCPanelHexDisplay::OnPaint) wxEND_EVENT_TABLE()

    bool zpCPanelHexDisplay::Create(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                    const wxSize& size, long style)
{
    if (!wxControl::Create(parent, id, position, size, style | wxBORDER_NONE, wxDefaultValidator, "control"))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return true;
}

void zpCPanelHexDisplay::SetValue(uint32_t value)
{
    value &= 0xF;
    if (value == m_value)
        return;
    m_value = value;
    Refresh(false);
}

void zpCPanelHexDisplay::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress,
                                     uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    Subscribe(endpointAddress, WireOutEvent, &zpCPanelHexDisplay::OnWireOut);
}

void zpCPanelHexDisplay::Draw(wxDC& dc)
{
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    dc.SetBrush(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(PickThemeColor(HexDisplayColor), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, w, h);

    int a = h;
    const wxString label = GetLabel();
    if (!label.empty())
    {
        dc.SetBackgroundMode(wxTRANSPARENT);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.SetFont(GetFont());
        int tw = 0;
        int th = 0;
        dc.GetTextExtent(label, &tw, &th);
        dc.DrawText(label, w / 2 - tw / 2, h - th - 1);
        a = h - th + 1;
    }

    wxFont digitFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    digitFont.SetPixelSize(wxSize(0, ToDIP(a)));
    digitFont.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(digitFont);
    dc.SetTextForeground(m_colour);
    const wxString digit(wxUniChar("0123456789ABCDEF"[m_value & 0xF]));
    int dw = 0;
    int dh = 0;
    dc.GetTextExtent(digit, &dw, &dh);
    dc.DrawText(digit, w / 2 - dw / 2, a / 2 - dh / 2);
}

void zpCPanelHexDisplay::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void zpCPanelHexDisplay::OnWireOut(const Event& event)
{
    zpCHexDisplayCallbackEvent callbackEvent;
    callbackEvent.device = event.device;
    callbackEvent.value = (event.value >> (bit % 32)) & 0xF;
    RunScriptCallback(this, "zpCPanelHexDisplay *", &callbackEvent, "zpCHexDisplayCallbackEvent *");
    if (!callbackEvent.preventDefault)
        SetValue(callbackEvent.value);
}
