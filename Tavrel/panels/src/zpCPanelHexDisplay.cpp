/*
 * Draws one hexadecimal digit, with an optional label below it, for four bits of a wire-out word.
 * A wire event reaches SetValue through the script callback, and SetValue repaints either the
 * digit's area or the whole control. That choice rests on state left by painting: m_painted
 * describes the look last painted in full, and m_digitArea covers the ink of the digits. OnPaint
 * tries a cached tile first and otherwise draws directly; both ways take their positions from
 * Place, so the digit does not jump between them.
 */
#include "zpCPanelHexDisplay.h"

#include "ThemeColors.h"
#include "zpTextDrawing.h"

#include <cairo.h>

#include <wx/dcclient.h>
#include <wx/settings.h>

wxBEGIN_EVENT_TABLE(zpCPanelHexDisplay, wxControl) EVT_PAINT(zpCPanelHexDisplay::OnPaint) wxEND_EVENT_TABLE()

    bool zpCPanelHexDisplay::Create(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                    const wxSize& size, long style)
{
    if (!wxControl::Create(parent, id, position, size, style | wxBORDER_NONE, wxDefaultValidator, "control"))
        return false;
    // The toolkit then leaves the background to the paint handler, so each paint has to cover its
    // whole area; DrawFrame's filled rectangle does that.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return true;
}

void zpCPanelHexDisplay::SetValue(uint32_t value)
{
    // Masking comes before the comparison, so 0x1F counts as F and causes no full repaint when F
    // is already shown.
    value &= 0xF;
    const zpHexDisplayPaintKey current = CurrentPaintKey();
    if (value == m_value)
    {
        // A label, font, size or appearance that changed since the paint shows now.
        if (!m_painted || !(*m_painted == current))
            Refresh(false);
        return;
    }
    m_value = value;
    // Only the digit changes, as long as what is around it is what the screen shows.
    if (zpCDrawingTiles::IsEnabled() && !m_digitArea.IsEmpty() && m_painted && *m_painted == current)
    {
        const wxRect area =
            RepaintColumn(m_digitArea, GetClientSize(), GetLabel().empty() ? wxRect() : m_labelInk);
        Refresh(false, &area);
    }
    else
        Refresh(false);
}

namespace
{
constexpr char HexDigits[] = "0123456789ABCDEF";
} // namespace

char zpCPanelHexDisplay::ShownDigit() const
{
    return HexDigits[m_value & 0xF];
}

void zpCPanelHexDisplay::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress,
                                     uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    Subscribe(endpointAddress, WireOutEvent, &zpCPanelHexDisplay::OnWireOut);
}

// Measures only when the text or the font has changed. The drawing context comes as a function so
// that it is asked for only then.
wxSize zpCPanelHexDisplay::LabelExtent(const std::function<wxDC&()>& dc, const wxString& label,
                                       const wxFont& font)
{
    // A font of the same object is the same font; the label is read on every paint.
    if (label != m_measuredLabel || !font.IsSameAs(m_measuredLabelFont))
    {
        wxDC& measuring = dc();
        measuring.SetFont(font);
        m_labelExtent = measuring.GetTextExtent(label);
        m_measuredLabel = label;
        m_measuredLabelFont = font;
    }
    return m_labelExtent;
}

zpCPanelHexDisplay::Placement zpCPanelHexDisplay::Place(const std::function<wxDC&()>& dc)
{
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    // Without a label the digit gets the full height.
    Placement placement{h, wxPoint(), wxPoint()};
    const wxString label = GetLabel();
    if (!label.empty())
    {
        const wxSize extent = LabelExtent(dc, label, GetFont());
        // With a client height of 60 and a label 15 high, the label starts at 44 and the digit
        // gets a height of 46.
        placement.labelAt = wxPoint(w / 2 - extent.x / 2, h - extent.y - 1);
        placement.digitHeight = h - extent.y + 1;
    }
    const int a = placement.digitHeight;
    // The returned font is not needed here: the call selects the one for this height, which
    // CharExtent then measures.
    m_digitFont.Get(ToDIP(a));
    const wxSize extent = m_digitFont.CharExtent(dc, ShownDigit());
    placement.digitAt = wxPoint(w / 2 - extent.x / 2, a / 2 - extent.y / 2);
    return placement;
}

void zpCPanelHexDisplay::DrawFrame(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetBrush(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(PickThemeColor(HexDisplayColor), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, client.x, client.y);
}

void zpCPanelHexDisplay::DrawLabel(wxDC& dc, const Placement& placement)
{
    const wxString label = GetLabel();
    if (label.empty())
        return;
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.SetFont(GetFont());
    DrawTransparentText(dc, label, placement.labelAt.x, placement.labelAt.y);
}

void zpCPanelHexDisplay::DrawDigit(wxDC& dc, const Placement& placement)
{
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetFont(m_digitFont.Get(ToDIP(placement.digitHeight)));
    dc.SetTextForeground(m_colour);
    const char digit = ShownDigit();
    DrawTransparentText(dc, wxString(digit), placement.digitAt.x, placement.digitAt.y);
}

void zpCPanelHexDisplay::Draw(wxDC& dc)
{
    const Placement placement = Place([&dc]() -> wxDC& { return dc; });
    DrawFrame(dc);
    DrawLabel(dc, placement);
    DrawDigit(dc, placement);
}

bool zpCPanelHexDisplay::PaintWithTile(cairo_t* paint, const std::function<wxDC&()>& measuring)
{
    if (!paint)
        return false;
    const wxSize client = GetClientSize();
    const wxString label = GetLabel();
    const wxFont labelFont = GetFont();
    const char digit = ShownDigit();
    const Placement placement = Place(measuring);
    const wxFont& digitFont = m_digitFont.Get(ToDIP(placement.digitHeight));

    // The ink is measured again only when something that moves or reshapes it changes. Colours and
    // the current digit are left out, since the area holds for every digit.
    if (client != m_inkClient || placement.digitHeight != m_inkDigitHeight ||
        m_digitFont.Description() != m_inkDigitFont || label != m_inkLabel ||
        !labelFont.IsSameAs(m_inkLabelFont))
    {
        // Every digit's ink where it is drawn, so that the area covers the digit shown and the next.
        m_digitArea = wxRect();
        // The string leaves out the array's closing null, which a loop over the array itself would
        // visit as a character.
        for (char c : std::string(HexDigits))
        {
            const wxSize extent = m_digitFont.CharExtent(measuring(), c);
            wxRect ink = TextInk(paint, digitFont, wxString(c));
            // This must stay the same centring as in Place, or the area would miss the digit
            // actually drawn.
            ink.Offset(client.x / 2 - extent.x / 2, placement.digitHeight / 2 - extent.y / 2);
            m_digitArea.Union(ink);
        }
        m_digitArea.Intersect(wxRect(client));
        m_labelInk = TextInk(paint, labelFont, label);
        m_labelInk.Offset(placement.labelAt);
        m_inkClient = client;
        m_inkDigitHeight = placement.digitHeight;
        m_inkDigitFont = m_digitFont.Description();
        m_inkLabel = label;
        m_inkLabelFont = labelFont;
    }
    // The label is drawn before the digit: it may come after it only where they do not meet.
    if (!label.empty() && m_labelInk.Intersects(m_digitArea))
        return false;

    zpTTileKey key("hex");
    // The key has to name everything DrawFrame and DrawDigit depend on, or a stale tile would be
    // shown. The label is absent because it is drawn over the copied tile; it counts only through
    // the digit's font and position.
    key.Add(client).Add(GetBackgroundColour()).Add(PickThemeColor(HexDisplayColor)).Add(m_colour);
    key.Add(m_digitFont.Description()).Add(placement.digitAt).Add(static_cast<int64_t>(digit));
    cairo_surface_t* tile = zpCDrawingTiles::Shared().Find(paint, key, client,
                                                           [&](wxDC& dc)
                                                           {
                                                               DrawFrame(dc);
                                                               DrawDigit(dc, placement);
                                                           });
    if (!tile)
        return false;
    zpCDrawingTiles::Copy(paint, tile, wxRect(client));
    // The copy has covered the label wherever the repainted region reaches, so it is drawn again
    // if its ink touches that region's box. Otherwise no drawing context is asked for here.
    if (!label.empty() && m_labelInk.Intersects(GetUpdateRegion().GetBox()))
        DrawLabel(measuring(), placement);
    return true;
}

void zpCPanelHexDisplay::OnPaint(wxPaintEvent&)
{
    // The box of a region of several parts may cover the client while the parts do not.
    const zpHexDisplayPaintKey current = CurrentPaintKey();
    // Only a paint of the whole client proves what the screen shows. A partial paint with a
    // changed look leaves old and new side by side, so the record is dropped and the next new
    // value repaints everything.
    if (GetUpdateRegion().Contains(wxRect(GetClientSize())) == wxInRegion)
        m_painted = current;
    else if (m_painted && !(*m_painted == current))
        m_painted.reset();
    zpCLazyPaintDC dc(this);
    // PaintWithTile returns false only before it has copied anything, so Draw starts afresh.
    if (!PaintWithTile(TilePaintOf(this), dc.Asker()))
        Draw(dc());
}

void zpCPanelHexDisplay::OnWireOut(const Event& event)
{
    zpCHexDisplayCallbackEvent callbackEvent;
    callbackEvent.device = event.device;
    // With bit 4, a word of 0xA5 gives 0xA.
    callbackEvent.value = (event.value >> (bit % 32)) & 0xF;
    RunScriptCallback(this, "zpCPanelHexDisplay *", &callbackEvent, "zpCHexDisplayCallbackEvent *");
    // The value is read back from the event after the script has run, and SetValue keeps its low
    // four bits.
    if (!callbackEvent.preventDefault)
        SetValue(callbackEvent.value);
}
