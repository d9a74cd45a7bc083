#pragma once
// What the digit control knows without a window: a signed 64-bit value in radix 2, 8, 10 or 16
// with an optional decimal point (radix 10) and sign cell, its limits and digit mask, the text it
// shows, the cells of its layout, and the editing by keys, wheel and pointer, and the hover fade.
// The control (zpCDigitEntry) draws it and turns its answers into repaints and events.
//
// Arithmetic that would leave the signed 64-bit range is refused (edits) or saturated (float
// setters and rescalings); nothing relies on overflow.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DigitCell
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

class zpDigitEntryModel
{
public:
    enum class RangeState
    {
        InRange,
        AboveMaximum,
        BelowMinimum
    };

    // What an edit asks of the control.
    struct Reaction
    {
        bool repaint = false;
        bool postChanged = false; // post the value-changed event
        bool takeFocus = false;
        bool startFade = false; // start the fade timer (10 ms, repeating)
    };

    // Key codes of the toolkit the control receives.
    enum Key : int
    {
        KeyBackspace = 8,
        KeyLeft = 314,
        KeyUp = 315,
        KeyRight = 316,
        KeyDown = 317,
        KeyNumpadPlus = 388,
        KeyNumpadMinus = 390
    };

    static constexpr int Border = 2;
    static constexpr int TopMargin = 1;
    static constexpr int BottomMargin = 1;
    static constexpr int LeftMargin = 1;
    static constexpr int RightMargin = 1;
    static constexpr int CellSpacing = 1;
    static constexpr int FadeSteps = 15;
    // The furthest decimal point location: ten to the 19 leaves the signed 64-bit range the
    // value and its limits are scaled in.
    static constexpr int MaxDecimalPointLocation = 18;

    explicit zpDigitEntryModel(bool displayOnly = false) : m_displayOnly(displayOnly) {}
    void SetDisplayOnly(bool displayOnly) { m_displayOnly = displayOnly; }
    bool IsDisplayOnly() const { return m_displayOnly; }

    int64_t GetValue() const { return m_value; }
    int64_t GetLowerLimit() const { return m_lower; }
    int64_t GetUpperLimit() const { return m_upper; }
    int32_t GetRadix() const { return m_radix; }
    int32_t GetDecimalPointLocation() const { return m_location; }
    uint64_t GetDigitMask() const { return m_mask; }
    bool HasSignCell() const { return m_signCell; }
    double GetFloatValue() const { return ToFloat(m_value); }
    double GetFloatLowerLimit() const { return ToFloat(m_lower); }
    double GetFloatUpperLimit() const { return ToFloat(m_upper); }

    // Accepted within the limits, or any value when display-only; true when accepted.
    bool SetValue(int64_t value);
    bool SetFloatValue(double value) { return SetValue(Scale(value)); }
    // The value is pulled into the new limit.
    void SetLowerLimit(int64_t limit);
    void SetUpperLimit(int64_t limit);
    void SetFloatLowerLimit(double limit) { SetLowerLimit(Scale(limit)); }
    void SetFloatUpperLimit(double limit) { SetUpperLimit(Scale(limit)); }
    // Throw std::runtime_error with the control's texts; the state is kept then.
    void SetRadix(int radix);
    void SetDecimalPointLocation(int location);

    RangeState CheckRange() const { return CheckRange(m_value); }
    RangeState CheckRange(int64_t value) const;

    // All ones up to the highest set bit of the limit; 0 for a limit of 0 or below.
    static uint64_t DigitMaskOf(int64_t upperLimit);
    // The shown text: digits of |value| AND mask, the decimal point, the radix padding; no sign.
    std::string GetText() const;

    // Lays out the cells for a client area of width x height: `fromDIP` converts device-independent
    // pixels, `extent(digitHeight, text)` measures one character in the font of that height.
    struct Extent
    {
        int width = 0;
        int height = 0;
    };
    void Layout(int width, int height, const std::function<int(int)>& fromDIP,
                const std::function<Extent(int digitHeight, const char* text)>& extent);
    void InvalidateLayout() { m_layoutValid = false; }
    bool IsLayoutValid() const { return m_layoutValid; }
    int GetDigitHeight() const { return m_digitHeight; }
    const std::vector<DigitCell>& GetCells() const { return m_cells; }
    const DigitCell& GetSignCell() const { return m_signRect; }

    // Digit positions: 0 is the least significant; the point takes a cell of its own.
    int HighestSelectablePosition() const;
    int CellOfPosition(int position) const;
    int GetSelectedPosition() const { return m_position; }
    bool IsSelectionShown() const { return m_selectionShown; }
    // The cell to highlight, or nothing.
    std::optional<int> SelectedCell() const;

    // Editing. Each answers what the control must do.
    Reaction OnKey(int keyCode);
    Reaction OnWheel(int rotation, int delta);
    // The pointer at (x, y) in client coordinates.
    Reaction OnPointerMoved(int x, int y);
    Reaction OnPointerEntered();
    Reaction OnPointerLeft();
    void SetHot(bool hot) { m_hot = hot; }
    bool IsHot() const { return m_hot; }
    // One tick of the fade timer; true while the timer should keep running.
    bool OnFadeTick();
    int GetFadeLevel() const { return m_fade; }

private:
    double ToFloat(int64_t v) const;
    int64_t Scale(double v) const;
    std::optional<int64_t> Weight(int position) const;
    // Accepts the candidate when it is in range.
    Reaction Offer(std::optional<int64_t> candidate);
    std::optional<int64_t> WithDigit(int digit) const;
    static int DigitOfKey(int keyCode, int radix);

    bool m_displayOnly = false;
    int32_t m_radix = 10;
    int32_t m_location = 0;
    int64_t m_value = 0;
    int64_t m_lower = 0;
    int64_t m_upper = 100;
    uint64_t m_mask = 127;
    bool m_signCell = false;
    int m_position = 0;
    bool m_selectionShown = false;
    bool m_hot = false;
    int m_fade = 0;

    bool m_layoutValid = false;
    int m_digitHeight = 0;
    std::vector<DigitCell> m_cells; // index 0 is the rightmost cell
    DigitCell m_signRect;
};

// A double truncated toward zero into the signed 64-bit range; out of range saturates, NaN is 0.
int64_t TruncateToInt64(double value);
// A product with a decimal factor truncated toward zero as above, where a product that lies within
// its rounding error of an integer is that integer: 100 times 0.57 is 57, not 56.
int64_t TruncateProductToInt64(double product);
