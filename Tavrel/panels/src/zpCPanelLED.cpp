#include "zpCPanelLED.h"

#include "zpTextDrawing.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

wxBEGIN_EVENT_TABLE(zpCPanelLED, wxControl) EVT_PAINT(zpCPanelLED::OnPaint) EVT_SIZE(zpCPanelLED::OnSize)
    wxEND_EVENT_TABLE()

        bool zpCPanelLED::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 long style)
{
    if (!wxControl::Create(parent, id, position, size, style | wxBORDER_NONE, wxDefaultValidator, "control"))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_alignment = AlignLeft;
    m_shape = (style & Square) ? Square : Round;
    ComputeLayout();
    return true;
}

void zpCPanelLED::SetColor(const wxColour& colour)
{
    m_onColour = wxColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
    m_offColour = wxColour(colour.Red() / 3, colour.Green() / 3, colour.Blue() / 3, 255);
}

void zpCPanelLED::SetAlignment(LabelAlignment alignment)
{
    m_alignment = alignment;
    ComputeLayout();
}

void zpCPanelLED::SetLEDState(bool on)
{
    if (on == m_state)
        return;
    m_state = on;
    Refresh(false);
}

void zpCPanelLED::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    ComputeLayout();
}

void zpCPanelLED::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress, uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    Subscribe(endpointAddress, WireOutEvent, &zpCPanelLED::OnWireOut);
}

void zpCPanelLED::ComputeLayout()
{
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    int d = std::min(h, w);
    int tw = 0;
    int th = 0;
    const wxString label = GetLabel();
    if (!label.empty())
    {
        GetTextExtent(label, &tw, &th);
        const int gapH = FromDIP(HorizontalLabelGap);
        const int gapV = FromDIP(VerticalLabelGap);
        switch (m_alignment)
        {
        case AlignLeft:
            d = std::min(h, w - gapH - tw);
            m_labelPosition = wxPoint(0, h / 2 - th / 2);
            tw += gapH;
            break;
        case AlignRight:
            d = std::min(h, w - gapH - tw);
            m_labelPosition = wxPoint(gapH + d, h / 2 - th / 2);
            break;
        case AlignTop:
            d = std::min(h - gapV - th, w);
            m_labelPosition = wxPoint(w / 2 - tw / 2, 0);
            th += gapV;
            break;
        case AlignBottom:
            d = std::min(h - gapV - th, w);
            m_labelPosition = wxPoint(w / 2 - tw / 2, gapV + d);
            break;
        }
    }
    // A label that leaves no room gives no lamp rather than one drawn inside out.
    m_diameter = std::max(d, 0);
    switch (m_alignment)
    {
    case AlignLeft:
        m_centre = wxPoint(m_diameter / 2 + tw, h / 2);
        break;
    case AlignRight:
        m_centre = wxPoint(m_diameter / 2, h / 2);
        break;
    case AlignTop:
        m_centre = wxPoint(w / 2, m_diameter / 2 + th);
        break;
    case AlignBottom:
        m_centre = wxPoint(w / 2, m_diameter / 2);
        break;
    }
}

void zpCPanelLED::Draw(wxDC& dc)
{
    const wxSize client = GetClientSize();
    const wxColour background = GetBackgroundColour();
    dc.SetBrush(wxBrush(background));
    dc.SetPen(wxPen(background, 1));
    dc.DrawRectangle(0, 0, client.x, client.y);

    if (m_diameter > 0)
    {
        dc.SetBrush(wxBrush(m_state ? m_onColour : m_offColour));
        dc.SetPen(wxPen(m_offColour, 1, wxPENSTYLE_SOLID));
        const int r = m_diameter / 2;
        if (m_shape == Round)
            dc.DrawEllipse(m_centre.x - r, m_centre.y - r, 2 * r, 2 * r);
        else
            dc.DrawRectangle(m_centre.x - r, m_centre.y - r, m_diameter, m_diameter);
    }

    const wxString label = GetLabel();
    if (!label.empty())
    {
        dc.SetBackgroundMode(wxTRANSPARENT);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.SetFont(GetFont());
        DrawTransparentText(dc, label, m_labelPosition.x, m_labelPosition.y);
    }
}

void zpCPanelLED::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void zpCPanelLED::OnSize(wxSizeEvent& event)
{
    ComputeLayout();
    event.Skip();
}

void zpCPanelLED::OnWireOut(const Event& event)
{
    zpCLEDCallbackEvent callbackEvent;
    callbackEvent.device = event.device;
    callbackEvent.value = static_cast<int32_t>((event.value >> (bit % 32)) & 1);
    RunScriptCallback(this, "zpCPanelLED *", &callbackEvent, "zpCLEDCallbackEvent *");
    if (!callbackEvent.preventDefault)
        SetLEDState(callbackEvent.value != 0);
}
