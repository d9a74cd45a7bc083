/*
 * Shows a lamp with an optional label, its lit state following one bit of a wire-out endpoint. An
 * event from the device passes through a script callback, which can alter or suppress the value,
 * and then reaches SetLEDState, which asks for the smallest repaint that the last whole paint
 * allows. Setters and resizing only mark the geometry stale; it is computed when next needed.
 * Painting copies the background and lamp from a shared tile and puts the label over it, or draws
 * everything directly when no tile is available.
 */
#include "zpCPanelLED.h"

#include "zpTextDrawing.h"

#include <cairo.h>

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
    // With this style the toolkit erases nothing before a paint, so DrawBody has to fill the whole
    // client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_alignment = AlignLeft;
    m_shape = (style & Square) ? Square : Round;
    InvalidateLayout();
    return true;
}

void zpCPanelLED::SetColor(const wxColour& colour)
{
    m_onColour = wxColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
    // The unlit colour is a third of each channel, rounded down, and opaque: (255, 100, 0) gives
    // (85, 33, 0).
    m_offColour = wxColour(colour.Red() / 3, colour.Green() / 3, colour.Blue() / 3, 255);
}

void zpCPanelLED::SetAlignment(LabelAlignment alignment)
{
    m_alignment = alignment;
    InvalidateLayout();
}

void zpCPanelLED::SetLEDState(bool on)
{
    // An LED not drawn whole yet is drawn whole at its next paint, whatever changed: its look is
    // not compared, which would measure the label of every LED on a panel that stays hidden.
    if (!m_painted)
    {
        m_state = on;
        Refresh(false);
        return;
    }
    // Taken before m_state changes, so that it can be compared with what the last paint showed.
    const zpLEDPaintKey current = CurrentPaintKey();
    if (on == m_state)
    {
        // A label, font, size or appearance that changed since the paint shows now.
        if (!m_painted->SameSurroundings(current))
            Refresh(false);
        return;
    }
    m_state = on;
    // Only the lamp changes, as long as what is around it is what the screen shows.
    const wxRect lamp = GetLampArea();
    if (zpCDrawingTiles::IsEnabled() && !lamp.IsEmpty() && *m_painted == current)
    {
        // There is no cairo context here to measure text with, so the label's extent comes from
        // what an earlier paint measured.
        const wxRect area = RepaintColumn(lamp, GetClientSize(), KnownLabelInk());
        Refresh(false, &area);
    }
    else
        Refresh(false);
}

wxRect zpCPanelLED::GetLampArea() const
{
    const Layout& layout = CurrentLayout();
    if (layout.diameter <= 0)
        return wxRect();
    // With a 60x20 client, diameter 20 and centre (10, 10), the box (0, 0, 20, 20) grows to (-1,
    // -1, 22, 22) and is clipped to (0, 0, 21, 20).
    const int r = layout.diameter / 2;
    // The outline is drawn half a pixel outside the lamp's box and reaches one pixel past it.
    return wxRect(layout.centre.x - r, layout.centre.y - r, layout.diameter, layout.diameter)
        .Inflate(1)
        .Intersect(wxRect(GetClientSize()));
}

void zpCPanelLED::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    // The cached ink needs no reset here, because LabelInk compares the label and font it was
    // measured with.
    InvalidateLayout();
}

bool zpCPanelLED::SetFont(const wxFont& font)
{
    const bool changed = wxControl::SetFont(font);
    InvalidateLayout();
    return changed;
}

void zpCPanelLED::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress, uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    Subscribe(endpointAddress, WireOutEvent, &zpCPanelLED::OnWireOut);
}

const zpCPanelLED::Layout& zpCPanelLED::CurrentLayout() const
{
    // The returned reference is to the one cached layout, so its contents change when a later call
    // recomputes it.
    if (m_layoutStale)
    {
        ComputeLayout(m_layout);
        m_layoutStale = false;
    }
    return m_layout;
}

// The first switch sizes the lamp and places the label, the second places the lamp. For AlignLeft
// with a 100x20 client, a 40x14 label and a gap of 4, d is min(20, 56) = 20, the label goes to (0,
// 3), tw becomes 44 and the centre is (54, 10).
void zpCPanelLED::ComputeLayout(Layout& layout) const
{
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    int d = std::min(h, w);
    int tw = 0;
    int th = 0;
    const wxString label = GetLabel();
    // Without a label, labelPosition keeps its old value, so its users check for an empty label
    // first. The zero tw and th then put the lamp at the edge.
    if (!label.empty())
    {
        GetTextExtent(label, &tw, &th);
        const int gapH = FromDIP(HorizontalLabelGap);
        const int gapV = FromDIP(VerticalLabelGap);
        switch (m_alignment)
        {
        case AlignLeft:
            d = std::min(h, w - gapH - tw);
            layout.labelPosition = wxPoint(0, h / 2 - th / 2);
            tw += gapH;
            break;
        case AlignRight:
            d = std::min(h, w - gapH - tw);
            // Here d is not yet clamped: for width 30, label width 40 and gap 4 it is -14, so the
            // label starts at -10 and still ends at the right edge.
            layout.labelPosition = wxPoint(gapH + d, h / 2 - th / 2);
            break;
        case AlignTop:
            d = std::min(h - gapV - th, w);
            layout.labelPosition = wxPoint(w / 2 - tw / 2, 0);
            th += gapV;
            break;
        case AlignBottom:
            d = std::min(h - gapV - th, w);
            layout.labelPosition = wxPoint(w / 2 - tw / 2, gapV + d);
            break;
        }
    }
    // A label that leaves no room gives no lamp rather than one drawn inside out.
    layout.diameter = std::max(d, 0);
    switch (m_alignment)
    {
    case AlignLeft:
        layout.centre = wxPoint(layout.diameter / 2 + tw, h / 2);
        break;
    case AlignRight:
        layout.centre = wxPoint(layout.diameter / 2, h / 2);
        break;
    case AlignTop:
        layout.centre = wxPoint(w / 2, layout.diameter / 2 + th);
        break;
    case AlignBottom:
        layout.centre = wxPoint(w / 2, layout.diameter / 2);
        break;
    }
}

void zpCPanelLED::Draw(wxDC& dc)
{
    DrawBody(dc);
    DrawLabel(dc);
}

void zpCPanelLED::DrawBody(wxDC& dc)
{
    const wxSize client = GetClientSize();
    const wxColour background = GetBackgroundColour();
    dc.SetBrush(wxBrush(background));
    // The pen matches the brush so that the rectangle's outline is background too.
    dc.SetPen(wxPen(background, 1));
    dc.DrawRectangle(0, 0, client.x, client.y);

    const Layout& layout = CurrentLayout();
    if (layout.diameter > 0)
    {
        dc.SetBrush(wxBrush(m_state ? m_onColour : m_offColour));
        dc.SetPen(wxPen(m_offColour, 1, wxPENSTYLE_SOLID));
        const int r = layout.diameter / 2;
        const wxPoint& centre = layout.centre;
        // An odd diameter differs between the shapes: 21 gives r = 10, so the ellipse is 20 wide
        // and the square 21.
        if (m_shape == Round)
            dc.DrawEllipse(centre.x - r, centre.y - r, 2 * r, 2 * r);
        else
            dc.DrawRectangle(centre.x - r, centre.y - r, layout.diameter, layout.diameter);
    }
}

void zpCPanelLED::DrawLabel(wxDC& dc)
{
    const wxString label = GetLabel();
    if (!label.empty())
    {
        dc.SetBackgroundMode(wxTRANSPARENT);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.SetFont(GetFont());
        const wxPoint& at = CurrentLayout().labelPosition;
        DrawTransparentText(dc, label, at.x, at.y);
    }
}

// Whatever DrawBody reads must be part of this key, or a tile with another look would be copied.
// The state enters through the fill colour; the label is left out because it is drawn separately.
zpTTileKey zpCPanelLED::BodyKey(const wxColour& background) const
{
    zpTTileKey key("led");
    const Layout& layout = CurrentLayout();
    key.Add(GetClientSize()).Add(m_shape).Add(layout.diameter).Add(layout.centre).Add(background);
    return key.Add(m_state ? m_onColour : m_offColour).Add(m_offColour);
}

wxRect zpCPanelLED::LabelInk(cairo_t* paint)
{
    const wxString label = GetLabel();
    const wxFont font = GetFont();
    if (label != m_inkLabel || !font.IsSameAs(m_inkFont))
    {
        m_labelInk = TextInk(paint, font, label);
        m_inkLabel = label;
        m_inkFont = font;
    }
    // The cached rectangle is relative to the text's origin. Only a copy is moved, so a new layout
    // needs no new measurement.
    wxRect ink = m_labelInk;
    ink.Offset(CurrentLayout().labelPosition);
    return ink;
}

wxRect zpCPanelLED::KnownLabelInk() const
{
    const wxString label = GetLabel();
    if (label.empty())
        return wxRect();
    // Not measured yet for this label and font: the whole control stands for it.
    if (label != m_inkLabel || !GetFont().IsSameAs(m_inkFont))
        return wxRect(GetClientSize());
    wxRect ink = m_labelInk;
    ink.Offset(CurrentLayout().labelPosition);
    return ink;
}

void zpCPanelLED::OnPaint(wxPaintEvent&)
{
    const wxSize client = GetClientSize();
    const wxRect update = GetUpdateRegion().GetBox();
    // The box of a region of several parts may cover the client while the parts do not.
    const zpLEDPaintKey current = CurrentPaintKey();
    // Only a paint covering the whole client proves what the screen shows. A partial paint with a
    // different look leaves a mixture, so the record is dropped and the next SetLEDState repaints
    // everything.
    if (GetUpdateRegion().Contains(wxRect(client)) == wxInRegion)
        m_painted = current;
    else if (m_painted && !(*m_painted == current))
        m_painted.reset();

    cairo_t* paint = TilePaintOf(this);
    cairo_surface_t* body = nullptr;
    if (paint)
        body = zpCDrawingTiles::Shared().Find(paint, BodyKey(GetBackgroundColour()), client,
                                              [this](wxDC& dc) { DrawBody(dc); });
    if (!body)
    {
        wxPaintDC dc(this);
        Draw(dc);
        return;
    }
    zpCDrawingTiles::Copy(paint, body, wxRect(client));
    // The label goes over the body where the paint reaches it, as a full drawing puts it.
    if (!GetLabel().empty() && LabelInk(paint).Intersects(update))
    {
        wxPaintDC dc(this);
        DrawLabel(dc);
    }
}

void zpCPanelLED::OnSize(wxSizeEvent& event)
{
    InvalidateLayout();
    event.Skip();
}

void zpCPanelLED::OnWireOut(const Event& event)
{
    zpCLEDCallbackEvent callbackEvent;
    callbackEvent.device = event.device;
    // The remainder keeps the shift below 32: bit 35 reads bit 3, so a value of 0x08 gives 1.
    callbackEvent.value = static_cast<int32_t>((event.value >> (bit % 32)) & 1);
    RunScriptCallback(this, "zpCPanelLED *", &callbackEvent, "zpCLEDCallbackEvent *");
    // The value is read again after the callback, so a script can replace it; any nonzero value
    // lights the lamp.
    if (!callbackEvent.preventDefault)
        SetLEDState(callbackEvent.value != 0);
}
