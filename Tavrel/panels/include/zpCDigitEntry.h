#pragma once
// The owner-drawn digit control under the digit display and digit entry: a row of digit cells
// with an optional sign cell and decimal point, edited digit by digit with the pointer, the wheel
// and the keys. It knows nothing of devices: each accepted user edit (and each wheel step) is
// reported by queueing EVT_DIGIT_ENTRY_CHANGED to itself. Display-only controls accept any value
// and paint one outside the limits on a reddish background with the range message as tool tip.

#include "zpCDrawingTiles.h"
#include "zpCPixelHeightFont.h"
#include "zpDigitEntryModel.h"
#include "zpDisplayPaintKeys.h"
#include "zpTCachedAttributes.h"

#include <wx/brush.h>
#include <wx/control.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <vector>

class wxDC;
typedef struct _cairo cairo_t;

wxDECLARE_EVENT(EVT_DIGIT_ENTRY_CHANGED, wxCommandEvent);

class zpCDigitEntry : public zpTCachedAttributes<wxControl, zpCDigitEntry>
{
public:
    // Style bit 0: display-only.
    static constexpr long DisplayOnlyStyle = 1;

    zpCDigitEntry() = default;
    ~zpCDigitEntry() override;

    // The name argument is not used: the window is named "control" and renamed by its element.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                const wxString& name);

    int64_t GetValue() const { return m_model.GetValue(); }
    int64_t GetLowerLimit() const { return m_model.GetLowerLimit(); }
    int64_t GetUpperLimit() const { return m_model.GetUpperLimit(); }
    int32_t GetRadix() const { return m_model.GetRadix(); }
    int32_t GetDecimalPointLocation() const { return m_model.GetDecimalPointLocation(); }
    double GetFloatValue() const { return m_model.GetFloatValue(); }
    double GetFloatLowerLimit() const { return m_model.GetFloatLowerLimit(); }
    double GetFloatUpperLimit() const { return m_model.GetFloatUpperLimit(); }

    // No value-changed event is posted by any setter. Each of them, an accepted value or a
    // refused one alike, repaints the control when what it shows differs from what its paint
    // would show now.
    bool SetValue(int64_t value);
    bool SetFloatValue(double value);
    void SetLowerLimit(int64_t limit);
    void SetUpperLimit(int64_t limit);
    void SetFloatLowerLimit(double limit);
    void SetFloatUpperLimit(double limit);
    // Throw std::runtime_error, as the model does.
    void SetRadix(int radix);
    void SetDecimalPointLocation(int location);

    const zpDigitEntryModel& GetModel() const { return m_model; }
    // A display-only control draws no focus and has no keys, so neither Tab nor a click stops on it.
    bool AcceptsFocus() const override { return !m_model.IsDisplayOnly(); }
    // The range message for the value, or nothing when it is in range.
    std::optional<wxString> GetRangeMessage() const;

    // Draws the whole control (laying it out first when needed); the paint handler draws into the
    // window, tests into a bitmap.
    void Draw(wxDC& dc);

    // One step of the hover fade, as each tick of the fade timer runs it.
    void FadeStep();
    bool IsFading() const { return m_fadeTimer.IsRunning(); }

private:
    void Apply(const zpDigitEntryModel::Reaction& reaction);
    // Defined with the other display components' keys.
    zpDigitEntryPaintKey CurrentPaintKey() const;
    // Repaints when the screen may show other than a paint now would.
    void RefreshWhenStale();
    const wxFont& DigitFont(int digitHeight);
    // The frame, and the ring inside it of an entry, on the fill.
    struct Frame
    {
        wxColour outline;
        wxBrush fill;
        std::optional<wxColour> ring;
    };
    // A character of the shown text in its cell.
    struct Glyph
    {
        char character;
        const DigitCell& box;
        wxRect region; // the cell and the pixels its character may touch; empty without tiles
        wxPoint at;    // where its extent goes
    };
    // Draws the whole control through the DC, which is asked for only when something is measured
    // or drawn there; with a paint, drawing that repeats is copied from tiles.
    void DrawInto(const std::function<wxDC&()>& dc, cairo_t* paint);
    void DrawFrame(wxDC& dc, const Frame& frame);
    // The key of a tile of that kind that holds the frame's look.
    zpTTileKey FrameKey(const char* kind, const Frame& frame) const;
    // Puts the frame from a tile of its look; false when no tile can be made.
    bool CopyFrameTile(cairo_t* paint, const Frame& frame);
    // Puts the frame and the text from one tile of their look; false when no tile can be made.
    bool CopyTextTile(cairo_t* paint, const Frame& frame, const std::vector<Glyph>& glyphs,
                      const wxColour& text);
    // Where the character's extent goes, centred in the cell.
    wxRect CellGlyphAt(const std::function<wxDC&()>& measuring, char character, const DigitCell& box);
    // The cell and the pixels its character may touch.
    wxRect CellRegion(const std::function<wxDC&()>& measuring, cairo_t* paint, char character,
                      const DigitCell& box);
    // Puts the region of the character's cell, on the fill, from a tile of its look; false when no
    // tile can be made.
    bool CopyCellTile(const std::function<wxDC&()>& measuring, cairo_t* paint, char character,
                      const DigitCell& box, const wxRect& region, const wxColour& fill, const wxColour& text);

    void OnChar(wxKeyEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnFadeTimer(wxTimerEvent& event);

    zpDigitEntryModel m_model;
    zpCPixelHeightFont m_digitFont;
    wxTimer m_fadeTimer{this, 0};
    std::optional<wxString> m_savedToolTip;
    // What the screen shows: the key of the last paint of the whole control, nothing before it
    // or while a partial paint of another state may have left a mix.
    std::optional<zpDigitEntryPaintKey> m_painted;

    wxDECLARE_EVENT_TABLE();
};
