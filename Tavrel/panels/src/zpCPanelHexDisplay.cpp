#include "zpCPanelHexDisplay.h"

#include "ThemeColors.h"
#include "zpTextDrawing.h"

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

wxSize zpCPanelHexDisplay::LabelExtent(wxDC& dc, const wxString& label, const wxFont& font)
{
    // A font of the same object is the same font; the label is read on every paint.
    if (label != m_measuredLabel || !font.IsSameAs(m_measuredLabelFont))
    {
        m_labelExtent = dc.GetTextExtent(label);
        m_measuredLabel = label;
        m_measuredLabelFont = font;
    }
    return m_labelExtent;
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
        const wxFont font = GetFont();
        dc.SetFont(font);
        const wxSize extent = LabelExtent(dc, label, font);
        DrawTransparentText(dc, label, w / 2 - extent.x / 2, h - extent.y - 1);
        a = h - extent.y + 1;
    }

    dc.SetFont(m_digitFont.Get(ToDIP(a)));
    dc.SetTextForeground(m_colour);
    const char digit = "0123456789ABCDEF"[m_value & 0xF];
    const wxSize extent = m_digitFont.CharExtent(dc, digit);
    DrawTransparentText(dc, wxString(digit), w / 2 - extent.x / 2, a / 2 - extent.y / 2);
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
