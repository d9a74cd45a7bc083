/*
 * Shows a number as a row of character cells and, unless it is display-only, lets the user edit it
 * by key, wheel and pointer. The model holds value, limits, cell layout and fade level; input
 * handlers pass events to it and Apply carries out the reaction it returns. Setters change the
 * model and then ask RefreshWhenStale whether the picture on screen still matches. Painting ends
 * in DrawInto, which copies cached tiles where it can and draws through a DC elsewhere. A size
 * change merely drops the layout, which the next drawing rebuilds.
 */
#include "zpCDigitEntry.h"

#include "ThemeColors.h"
#include "zpCDrawingTiles.h"
#include "zpTextDrawing.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include <algorithm>

// Apply queues this event when the model reports a change made through the control; the setters do
// not send it.
wxDEFINE_EVENT(EVT_DIGIT_ENTRY_CHANGED, wxCommandEvent);

// The timer entry matches id 0, so the fade timer has to run under that id for OnFadeTimer to be
// called.
wxBEGIN_EVENT_TABLE(zpCDigitEntry, wxControl) EVT_CHAR(zpCDigitEntry::OnChar)
    EVT_PAINT(zpCDigitEntry::OnPaint) EVT_SIZE(zpCDigitEntry::OnSize) EVT_SET_FOCUS(zpCDigitEntry::OnFocus)
        EVT_KILL_FOCUS(zpCDigitEntry::OnKillFocus) EVT_MOTION(zpCDigitEntry::OnMotion)
            EVT_MOUSEWHEEL(zpCDigitEntry::OnWheel) EVT_ENTER_WINDOW(zpCDigitEntry::OnEnter)
                EVT_LEAVE_WINDOW(zpCDigitEntry::OnLeave) EVT_TIMER(0, zpCDigitEntry::OnFadeTimer)
                    wxEND_EVENT_TABLE()

                        namespace
{
    // The light/dark pairs of the control.
    const ThemeColor& InRangeBackground = DigitEntryColor0;
    const ThemeColor& DisabledFill = DigitEntryColor1;
    const ThemeColor& OutOfRangeBackground = DigitEntryColor2;
    const ThemeColor& HoverBackground = DigitEntryColor3;
    const ThemeColor& Accent = DigitEntryColor4;
    const ThemeColor& DisabledFrame = DigitEntryColor5;
    const ThemeColor& SelectedFill = DigitEntryColor6;
    const ThemeColor& TextColour = DigitEntryColor8;
    const ThemeColor& DisabledText = DigitEntryColor9;

    // Mixes per channel, with t = 0 giving a and t = 1 giving b, and truncates: from 100 to 201 at
    // t = 0.5 is 150.5, stored as 150. The result is opaque whatever the alpha of the inputs.
    wxColour Blend(const wxColour& a, const wxColour& b, double t)
    {
        auto channel = [t](unsigned char from, unsigned char to)
        { return static_cast<unsigned char>(to * t + from * (1 - t)); };
        return wxColour(channel(a.Red(), b.Red()), channel(a.Green(), b.Green()), channel(a.Blue(), b.Blue()),
                        255);
    }
} // namespace

// The timer stops before the members are destroyed, so no tick reaches a control that is half
// gone.
zpCDigitEntry::~zpCDigitEntry()
{
    m_fadeTimer.Stop();
}

// Of the style passed in, just the DisplayOnlyStyle bit is used, and it goes to the model; the
// window gets a fixed style. With wxBG_STYLE_PAINT the toolkit does not erase the background, so
// drawing must cover the whole client area. wxWANTS_CHARS brings in keys such as Tab and Enter
// that would otherwise move between controls.
bool zpCDigitEntry::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                           long style, const wxString&)
{
    m_model.SetDisplayOnly((style & DisplayOnlyStyle) != 0);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return wxControl::Create(parent, id, position, size, wxBORDER_NONE | wxWANTS_CHARS, wxDefaultValidator,
                             "control");
}

// Returns the model's verdict. The stale check runs for a refused value as well, since it compares
// states and does not depend on the verdict.
bool zpCDigitEntry::SetValue(int64_t value)
{
    const bool accepted = m_model.SetValue(value);
    RefreshWhenStale();
    return accepted;
}

bool zpCDigitEntry::SetFloatValue(double value)
{
    const bool accepted = m_model.SetFloatValue(value);
    RefreshWhenStale();
    return accepted;
}

// m_painted is the key of the state the whole window is known to show. It is empty before the
// first full paint and after a partial paint of a different state, and then a repaint is requested
// without comparing.
void zpCDigitEntry::RefreshWhenStale()
{
    // A display gets its value at every update cycle: one that shows it already costs this
    // comparison, and a script's change of the radix, the decimal point or the limits shows at
    // the latest with the next cycle.
    if (!m_painted || *m_painted != CurrentPaintKey())
        Refresh(false);
}

// A new limit can put an unchanged value out of range, which alters background and tool tip, so
// the limit setters check for a stale picture too.
void zpCDigitEntry::SetLowerLimit(int64_t limit)
{
    m_model.SetLowerLimit(limit);
    RefreshWhenStale();
}

void zpCDigitEntry::SetUpperLimit(int64_t limit)
{
    m_model.SetUpperLimit(limit);
    RefreshWhenStale();
}

void zpCDigitEntry::SetFloatLowerLimit(double limit)
{
    m_model.SetFloatLowerLimit(limit);
    RefreshWhenStale();
}

void zpCDigitEntry::SetFloatUpperLimit(double limit)
{
    m_model.SetFloatUpperLimit(limit);
    RefreshWhenStale();
}

void zpCDigitEntry::SetRadix(int radix)
{
    m_model.SetRadix(radix);
    RefreshWhenStale();
}

void zpCDigitEntry::SetDecimalPointLocation(int location)
{
    m_model.SetDecimalPointLocation(location);
    RefreshWhenStale();
}

// An empty result means the value is in range. DrawInto takes both the warning background and the
// tool tip from this one answer, so the two cannot disagree.
std::optional<wxString> zpCDigitEntry::GetRangeMessage() const
{
    switch (m_model.CheckRange())
    {
    case zpDigitEntryModel::RangeState::AboveMaximum:
        // The cast fits the argument to %lld on platforms where int64_t is a plain long.
        return wxString::Format(_("Value is greater than configured maximum %lld"),
                                static_cast<long long>(m_model.GetUpperLimit()));
    case zpDigitEntryModel::RangeState::BelowMinimum:
        return wxString::Format(_("Value is less than configured minimum %lld"),
                                static_cast<long long>(m_model.GetLowerLimit()));
    case zpDigitEntryModel::RangeState::InRange:
        break;
    }
    return std::nullopt;
}

// The layout works in physical pixels, while the font cache is asked in DPI-independent ones,
// hence the conversion. The call also has an effect of its own: the layout callback drops the
// result and then measures with m_digitFont.
const wxFont& zpCDigitEntry::DigitFont(int digitHeight)
{
    return m_digitFont.Get(ToDIP(digitHeight));
}

// Draws on a DC supplied by the caller. Without a cairo context no tiles are used.
void zpCDigitEntry::Draw(wxDC& dc)
{
    DrawInto([&dc]() -> wxDC& { return dc; }, nullptr);
}

// Centres the character by halving box and extent separately. For a box at x = 10, 14 wide, and a
// character 9 wide this gives 10 + 7 - 4 = 13, where halving the difference would give 12. Tiles
// and direct drawing both take their positions from here, so a character does not shift between
// the two.
wxRect zpCDigitEntry::CellGlyphAt(const std::function<wxDC&()>& measuring, char character,
                                  const DigitCell& box)
{
    const wxSize extent = m_digitFont.CharExtent(measuring, character);
    return wxRect(box.x + box.width / 2 - extent.x / 2, box.y + box.height / 2 - extent.y / 2, extent.x,
                  extent.y);
}

// The area a character may touch: its cell, widened by ink that sticks out of it. CharInk is
// relative to the character's origin, so it is moved to the centred position first. A character
// without ink gets just the cell.
wxRect zpCDigitEntry::CellRegion(const std::function<wxDC&()>& measuring, cairo_t* paint, char character,
                                 const DigitCell& box)
{
    wxRect ink = m_digitFont.CharInk(paint, character);
    ink.Offset(CellGlyphAt(measuring, character, box).GetPosition());
    const wxRect cell(box.x, box.y, box.width, box.height);
    return ink.IsEmpty() ? cell : cell.Union(ink);
}

// Returns false when no tile can be had, and the caller then draws the character itself.
bool zpCDigitEntry::CopyCellTile(const std::function<wxDC&()>& measuring, cairo_t* paint, char character,
                                 const DigitCell& box, const wxRect& region, const wxColour& fill,
                                 const wxColour& text)
{
    // The position is taken relative to the region, so the same digit in another cell can reuse
    // the tile.
    const wxPoint at = CellGlyphAt(measuring, character, box).GetPosition() - region.GetPosition();
    zpTTileKey key("digit cell");
    // The key must name everything the lambda below draws with; a dependency left out would bring
    // back a tile with the old look. The region's size is added by Find.
    key.Add(fill).Add(text).Add(m_digitFont.Description()).Add(at).Add(static_cast<int64_t>(character));
    const wxFont& font = m_digitFont.Get(ToDIP(m_model.GetDigitHeight()));
    cairo_surface_t* tile =
        zpCDrawingTiles::Shared().Find(paint, key, region.GetSize(),
                                       [&](wxDC& dc)
                                       {
                                           dc.SetBrush(wxBrush(fill));
                                           // DrawRectangle outlines with the pen, so the pen needs
                                           // the fill colour too or the tile would show a border.
                                           dc.SetPen(wxPen(fill, 1));
                                           dc.DrawRectangle(wxRect(region.GetSize()));
                                           dc.SetBackgroundMode(wxTRANSPARENT);
                                           dc.SetTextForeground(text);
                                           dc.SetFont(font);
                                           DrawTransparentText(dc, wxString(character), at.x, at.y);
                                       });
    if (!tile)
        return false;
    zpCDrawingTiles::Copy(paint, tile, region);
    return true;
}

// Paints the outer line and, for an entry, a second line one pixel further in. Both rectangles are
// filled, so the whole client area is covered.
void zpCDigitEntry::DrawFrame(wxDC& dc, const Frame& frame)
{
    const wxSize client = GetClientSize();
    dc.SetPen(wxPen(frame.outline, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(frame.fill);
    dc.DrawRectangle(0, 0, client.x, client.y);
    if (frame.ring)
    {
        dc.SetPen(wxPen(*frame.ring, 1, wxPENSTYLE_SOLID));
        dc.SetBrush(frame.fill);
        dc.DrawRectangle(1, 1, client.x - 2, client.y - 2);
    }
}

// The kind keeps bare frames and frames with text apart even when their colours and sizes match.
zpTTileKey zpCDigitEntry::FrameKey(const char* kind, const Frame& frame) const
{
    zpTTileKey key(kind);
    // The flag for the ring goes in before its colour, so a key without a ring cannot match one
    // with a ring through the data that follows.
    key.Add(GetClientSize())
        .Add(frame.outline)
        .Add(frame.fill.GetColour())
        .Add(static_cast<int64_t>(frame.ring.has_value()));
    if (frame.ring)
        key.Add(*frame.ring);
    return key;
}

bool zpCDigitEntry::CopyFrameTile(cairo_t* paint, const Frame& frame)
{
    const wxSize client = GetClientSize();
    const zpTTileKey key = FrameKey("digit frame", frame);
    cairo_surface_t* tile =
        zpCDrawingTiles::Shared().Find(paint, key, client, [&](wxDC& dc) { DrawFrame(dc, frame); });
    if (!tile)
        return false;
    zpCDrawingTiles::Copy(paint, tile, wxRect(client));
    return true;
}

// Draws frame and characters into one tile the size of the client. A text seen before then costs a
// single copy, while any changed character or position leads to another tile.
bool zpCDigitEntry::CopyTextTile(cairo_t* paint, const Frame& frame, const std::vector<Glyph>& glyphs,
                                 const wxColour& text)
{
    const wxSize client = GetClientSize();
    zpTTileKey key = FrameKey("digit text", frame);
    key.Add(text).Add(m_digitFont.Description());
    // Position and character both count: the same digits at other places make a different picture.
    for (const Glyph& glyph : glyphs)
        key.Add(glyph.at).Add(static_cast<int64_t>(glyph.character));
    const wxFont& font = m_digitFont.Get(ToDIP(m_model.GetDigitHeight()));
    cairo_surface_t* tile = zpCDrawingTiles::Shared().Find(
        paint, key, client,
        [&](wxDC& dc)
        {
            DrawFrame(dc, frame);
            dc.SetBackgroundMode(wxTRANSPARENT);
            dc.SetTextForeground(text);
            dc.SetFont(font);
            for (const Glyph& glyph : glyphs)
                DrawTransparentText(dc, wxString(glyph.character), glyph.at.x, glyph.at.y);
        });
    if (!tile)
        return false;
    zpCDrawingTiles::Copy(paint, tile, wxRect(client));
    return true;
}

// The dc argument is a function, so a paint served entirely from tiles need not create a DC. The
// steps depend on their order: the layout gives the cells, the cells give the character positions,
// and the frame has to be down before the characters, as it fills the whole client area.
void zpCDigitEntry::DrawInto(const std::function<wxDC&()>& dc, cairo_t* paint)
{
    const wxSize client = GetClientSize();
    const int w = client.x;
    const int h = client.y;
    if (!m_model.IsLayoutValid())
    {
        // Runs on the first drawing and again after OnSize has invalidated the layout.
        m_model.Layout(
            w, h, [this](int d) { return FromDIP(d); },
            [&dc, this](int digitHeight, const char* text)
            {
                // The layout measures single characters only.
                DigitFont(digitHeight);
                const wxSize extent = m_digitFont.CharExtent(dc, text[0]);
                return zpDigitEntryModel::Extent{extent.x, extent.y};
            });
    }

    const std::optional<wxString> message = GetRangeMessage();
    wxColour background;
    if (message)
    {
        background = PickThemeColor(OutOfRangeBackground);
        // A set m_savedToolTip means the range message is showing. The user's text is saved once
        // on entering that state; saving it at each paint would overwrite it with the message.
        if (!m_savedToolTip)
            m_savedToolTip = GetToolTip() ? GetToolTip()->GetTip() : wxString();
        if (!GetToolTip() || GetToolTip()->GetTip() != *message)
            SetToolTip(*message);
    }
    else
    {
        background = PickThemeColor(InRangeBackground);
        if (m_savedToolTip)
        {
            // An empty saved text removes the tool tip.
            SetToolTip(*m_savedToolTip);
            m_savedToolTip.reset();
        }
    }

    // Runs from 0 to 1 as the fade level rises; the cast avoids an integer division.
    const double t = static_cast<double>(m_model.GetFadeLevel()) / zpDigitEntryModel::FadeSteps;
    const bool enabled = IsEnabled();
    Frame frame{enabled ? PickThemeColor(Accent) : PickThemeColor(DisabledFrame),
                wxBrush(enabled ? Blend(background, PickThemeColor(HoverBackground), t)
                                : PickThemeColor(DisabledFill)),
                std::nullopt};
    // At t = 0 the ring has the plain background colour, so on an enabled entry at rest it merges
    // with the fill. A display has no ring at all.
    if (!m_model.IsDisplayOnly())
        frame.ring = Blend(background, PickThemeColor(Accent), t);
    const wxColour textColour = enabled ? PickThemeColor(TextColour) : PickThemeColor(DisabledText);

    const std::vector<DigitCell>& cells = m_model.GetCells();
    // Points into the model's cells and stays valid because the layout is not touched again during
    // this drawing.
    const DigitCell* selectedCell = nullptr; // on its own fill
    if (frame.ring && enabled)
        if (const std::optional<int> selected = m_model.SelectedCell())
            selectedCell = &cells[static_cast<size_t>(*selected)];
    // Tiles assume the frame's fill behind each character. A selected cell has a fill of its own,
    // so that state is drawn directly.
    const bool tiles = paint && !selectedCell;

    std::vector<Glyph> glyphs;
    const std::string shown = m_model.GetText();
    // The minus sign has its own cell outside the row, so it does not use up a digit's place.
    if (m_model.GetValue() < 0)
        glyphs.push_back(Glyph{'-', m_model.GetSignCell(), wxRect(), wxPoint()});
    const size_t n = std::min(shown.size(), cells.size());
    // Cells count from the right: the last character goes to cells[0]. With "1234" and three
    // cells, 4, 3 and 2 are placed and the leading 1 is dropped, which sets cut below.
    for (size_t i = 0; i < n; ++i)
        glyphs.push_back(Glyph{shown[shown.size() - 1 - i], cells[i], wxRect(), wxPoint()});
    for (Glyph& glyph : glyphs)
        glyph.at = CellGlyphAt(dc, glyph.character, glyph.box).GetPosition();

    // A character comes from a tile when its region holds nothing but the fill before it is drawn
    // (inside the frame, and inside the ring of an entry) and no other character reaches into it.
    const int inset = m_model.IsDisplayOnly() ? 1 : 2;
    // For an entry of 100 by 30 the inset is 2, leaving a plain area at (2, 2) of 96 by 26.
    const wxRect plain(inset, inset, w - 2 * inset, h - 2 * inset);
    if (tiles)
        for (Glyph& glyph : glyphs)
            glyph.region = CellRegion(dc, paint, glyph.character, glyph.box);
    // Compares addresses, not contents, so that a character is not counted as its own neighbour
    // while two equal digits still are compared.
    auto alone = [&glyphs](const Glyph& glyph)
    {
        return std::none_of(glyphs.begin(), glyphs.end(),
                            [&glyph](const Glyph& other)
                            { return &other != &glyph && other.region.Intersects(glyph.region); });
    };
    // Depends on the regions filled in above, which exist only when tiles is true, so callers test
    // that first.
    auto fromTile = [&](const Glyph& glyph) { return plain.Contains(glyph.region) && alone(glyph); };
    const bool cut = shown.size() > cells.size();
    // A text whose every character would come from a tile comes, with its frame, from one tile.
    if (tiles && !cut && std::all_of(glyphs.begin(), glyphs.end(), fromTile) &&
        CopyTextTile(paint, frame, glyphs, textColour))
        return;

    // Falls back to direct drawing when the frame tile cannot be made. The selected cell is filled
    // in this branch alone, because having one turns tiles off.
    if (!tiles || !CopyFrameTile(paint, frame))
    {
        DrawFrame(dc(), frame);
        if (selectedCell)
        {
            dc().SetBrush(wxBrush(PickThemeColor(SelectedFill)));
            dc().DrawRectangle(selectedCell->x, selectedCell->y, selectedCell->width, selectedCell->height);
        }
    }

    // Texts go through the paint's DC, set up for them the first time one is drawn there.
    const wxFont& font = DigitFont(m_model.GetDigitHeight());
    bool textReady = false;
    auto text = [&]() -> wxDC&
    {
        wxDC& drawing = dc();
        if (!textReady)
        {
            drawing.SetBackgroundMode(wxTRANSPARENT);
            drawing.SetTextForeground(textColour);
            drawing.SetFont(font);
            textReady = true;
        }
        return drawing;
    };

    const wxColour fillColour = frame.fill.GetColour();
    for (const Glyph& glyph : glyphs)
    {
        // A failed copy falls through to the drawing below, so the character appears either way.
        if (tiles && fromTile(glyph) &&
            CopyCellTile(dc, paint, glyph.character, glyph.box, glyph.region, fillColour, textColour))
            continue;
        DrawTransparentText(text(), wxString(glyph.character), glyph.at.x, glyph.at.y);
    }

    if (cut)
    {
        // The leftmost digits are cut off: a small left-pointing arrow at the lower left.
        dc().SetPen(wxPen(textColour, 1, wxPENSTYLE_SOLID));
        // One line of five points passes the tip twice, which gives the shaft and both barbs in a
        // single call.
        const wxPoint points[] = {
            {FromDIP(7), 0}, {0, 0}, {FromDIP(3), FromDIP(-3)}, {0, 0}, {FromDIP(4), FromDIP(4)}};
        dc().DrawLines(5, points, FromDIP(3),
                       h - FromDIP(zpDigitEntryModel::Border + zpDigitEntryModel::BottomMargin + 5));
    }
}

// The changed event is queued, so its handlers run after the current key or mouse handler has
// returned. wxQueueEvent takes ownership of the new event.
void zpCDigitEntry::Apply(const zpDigitEntryModel::Reaction& reaction)
{
    if (reaction.takeFocus)
        SetFocus();
    // Starting a running timer restarts its period; the level reached so far stays in the model.
    if (reaction.startFade)
        m_fadeTimer.Start(10, wxTIMER_CONTINUOUS);
    if (reaction.postChanged)
        wxQueueEvent(this, new wxCommandEvent(EVT_DIGIT_ENTRY_CHANGED, 0));
    if (reaction.repaint)
        Refresh(false);
}

void zpCDigitEntry::OnChar(wxKeyEvent& event)
{
    if (m_model.IsDisplayOnly())
    {
        event.Skip();
        return;
    }
    // Every key is consumed.
    Apply(m_model.OnKey(event.GetKeyCode()));
}

// Records what the window shows after this paint. A partial paint of the recorded state changes
// nothing, but one of a different state leaves old and new side by side, so the record is cleared
// and the next stale check asks for a full repaint.
void zpCDigitEntry::OnPaint(wxPaintEvent&)
{
    // The box of a region of several parts may cover the client while the parts do not.
    const zpDigitEntryPaintKey current = CurrentPaintKey();
    if (GetUpdateRegion().Contains(wxRect(GetClientSize())) == wxInRegion)
        m_painted = current;
    else if (m_painted && *m_painted != current)
        m_painted.reset();
    // The DC is made when DrawInto first asks for it. If TilePaintOf returns null, everything is
    // drawn through that DC.
    zpCLazyPaintDC dc(this);
    DrawInto(dc.Asker(), TilePaintOf(this));
}

void zpCDigitEntry::OnSize(wxSizeEvent& event)
{
    m_model.InvalidateLayout();
    event.Skip();
}

// Focus counts as hot in the model. The event is skipped so that the toolkit's own focus handling
// still runs.
void zpCDigitEntry::OnFocus(wxFocusEvent& event)
{
    m_model.SetHot(true);
    Refresh(false);
    event.Skip();
}

void zpCDigitEntry::OnKillFocus(wxFocusEvent& event)
{
    m_model.SetHot(false);
    Refresh(false);
    event.Skip();
}

void zpCDigitEntry::OnMotion(wxMouseEvent& event)
{
    Apply(m_model.OnPointerMoved(event.GetX(), event.GetY()));
    event.Skip();
}

void zpCDigitEntry::OnWheel(wxMouseEvent& event)
{
    if (m_model.IsDisplayOnly())
        return;
    Apply(m_model.OnWheel(event.GetWheelRotation(), event.GetWheelDelta()));
    event.Skip();
}

void zpCDigitEntry::OnEnter(wxMouseEvent& event)
{
    Apply(m_model.OnPointerEntered());
    event.Skip();
}

void zpCDigitEntry::OnLeave(wxMouseEvent& event)
{
    Apply(m_model.OnPointerLeft());
    event.Skip();
}

void zpCDigitEntry::OnFadeTimer(wxTimerEvent&)
{
    FadeStep();
}

// Refreshes even on the tick that stops the timer, as the last level still has to be shown.
void zpCDigitEntry::FadeStep()
{
    if (!m_model.OnFadeTick())
        m_fadeTimer.Stop();
    Refresh(false);
}
