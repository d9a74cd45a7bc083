/*
 * Keeps the state behind a number field that is edited digit by digit: value, limits, radix,
 * decimal places, digit cells, selection and fade level. The value is an integer scaled by the
 * decimal places, so 1.25 at two places is held as 125. Key, wheel and pointer handlers update
 * this state and return a Reaction telling the caller whether to repaint, post a change, take
 * focus or start the fade. Position 0 is the rightmost digit. Layout creates the cells, so until
 * it has run the pointer can select nothing.
 */
#include "zpDigitEntryModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
const char kDigits[] = "0123456789ABCDEF";

std::optional<int64_t> Add(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

std::optional<int64_t> Subtract(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return std::nullopt;
    return difference;
}

uint64_t Magnitude(int64_t v)
{
    // Negating as unsigned is defined even for kMin, whose magnitude of 2^63 doesn't fit an
    // int64_t.
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}
} // namespace

int64_t TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; every double below it truncates into range.
    if (value >= 9223372036854775808.0)
        return kMax;
    // The comparison is strict because -2^63 itself is representable.
    if (value < -9223372036854775808.0)
        return kMin;
    return static_cast<int64_t>(value);
}

int64_t TruncateProductToInt64(double product)
{
    // A decimal such as 0.57 has no exact binary form: its product lands a rounding error short of
    // 57 and truncation would lose a unit. Within the error of the number and of the product (a
    // few units in the last place) the product is the integer; beyond it, it is a true fraction
    // and is truncated toward zero (0.567 at two places gives 56).
    const double nearest = std::nearbyint(product);
    // For 0.29 at two places the product is about 28.999999999999996; its distance to 29 is below
    // the tolerance of about 1.3e-14, so the result is 29. NaN and infinity fail this test and are
    // handled by TruncateToInt64.
    if (std::abs(product - nearest) <= 2 * std::numeric_limits<double>::epsilon() * std::abs(product))
        return TruncateToInt64(nearest);
    return TruncateToInt64(product);
}

double zpDigitEntryModel::ToFloat(int64_t v) const
{
    return m_location > 0 ? static_cast<double>(v) / std::pow(10.0, m_location) : static_cast<double>(v);
}

int64_t zpDigitEntryModel::Scale(double v) const
{
    if (m_location <= 0)
        return TruncateToInt64(v);
    return TruncateProductToInt64(v * std::pow(10.0, m_location));
}

uint64_t zpDigitEntryModel::DigitMaskOf(int64_t upperLimit)
{
    uint64_t mask = 0;
    // Gives one set bit for each significant bit of the limit: 100 needs seven bits, so the mask
    // is 127. A zero or negative limit gives 0.
    for (uint64_t rest = upperLimit > 0 ? static_cast<uint64_t>(upperLimit) : 0; rest != 0; rest >>= 1)
        mask = mask * 2 + 1;
    return mask;
}

bool zpDigitEntryModel::SetValue(int64_t value)
{
    // A display-only field takes values outside its limits too; an editable one refuses them and
    // keeps the old value.
    if (!m_displayOnly && CheckRange(value) != RangeState::InRange)
        return false;
    m_value = value;
    return true;
}

void zpDigitEntryModel::SetLowerLimit(int64_t limit)
{
    m_lower = limit;
    // Only a field that can go negative reserves room for a sign; Layout reads this flag.
    m_signCell = limit < 0;
    if (m_value < limit)
        m_value = limit;
}

void zpDigitEntryModel::SetUpperLimit(int64_t limit)
{
    m_upper = limit;
    m_mask = DigitMaskOf(limit);
    if (m_value > limit)
        m_value = limit;
}

void zpDigitEntryModel::SetRadix(int radix)
{
    // A radix other than 10 and decimal places exclude each other. This setter and
    // SetDecimalPointLocation each check the other's field, so to leave decimal mode the location
    // must go back to 0 first.
    if (m_location > 0)
        throw std::runtime_error(
            "Failed to set the radix when the decimal point location is greater than zero.");
    if (radix != 2 && radix != 8 && radix != 10 && radix != 16)
        throw std::runtime_error("Unsupported radix value: " + std::to_string(radix) + ".");
    m_radix = radix;
}

void zpDigitEntryModel::SetDecimalPointLocation(int location)
{
    if (location < 0)
        throw std::runtime_error("Decimal point location must be greater or equal to zero.");
    if (location > MaxDecimalPointLocation)
        throw std::runtime_error("Decimal point location must be less or equal to " +
                                 std::to_string(MaxDecimalPointLocation) + ".");
    if (m_radix != 10)
        throw std::runtime_error("Decimal point location is only supported when using radix equal to 10.");
    if (location == m_location)
        return;
    // All three are converted before m_location changes, since ToFloat and Scale both depend on
    // it. Going from two places to one, 125 becomes 1.25 and then 12, as the extra digit is
    // truncated.
    const double value = ToFloat(m_value);
    const double lower = ToFloat(m_lower);
    const double upper = ToFloat(m_upper);
    m_location = location;
    m_value = Scale(value);
    m_lower = Scale(lower);
    m_upper = Scale(upper);
    m_mask = DigitMaskOf(m_upper);
}

zpDigitEntryModel::RangeState zpDigitEntryModel::CheckRange(int64_t value) const
{
    if (value > m_upper)
        return RangeState::AboveMaximum;
    if (value < m_lower)
        return RangeState::BelowMinimum;
    return RangeState::InRange;
}

// Returns the digits of the magnitude only; a minus sign is never part of the text.
std::string zpDigitEntryModel::GetText() const
{
    std::string text;
    uint64_t m = Magnitude(m_value) & m_mask;
    // Divided in step with the value, so that after the loop it still holds as many digits as the
    // limit has beyond the text. In radix 16 with a limit of 255, the value 10 gives "A" and
    // leaves 15, which adds one zero: "0A".
    int64_t upper = m_upper;
    while (m > 0)
    {
        text.insert(text.begin(), kDigits[m % static_cast<uint64_t>(m_radix)]);
        m /= static_cast<uint64_t>(m_radix);
        upper /= m_radix;
    }
    if (m_radix == 10)
    {
        // Pads until at least one digit stands before the point: 5 at two places becomes "005" and
        // then "0.05".
        if (text.size() <= static_cast<size_t>(m_location))
            text.insert(0, static_cast<size_t>(m_location) - text.size() + 1, '0');
        if (m_location > 0)
            text.insert(text.size() - static_cast<size_t>(m_location), 1, '.');
    }
    else
    {
        for (; upper > 0; upper /= m_radix)
            text.insert(text.begin(), '0');
    }
    return text;
}

void zpDigitEntryModel::Layout(int width, int height, const std::function<int(int)>& fromDIP,
                               const std::function<Extent(int, const char*)>& extent)
{
    const int top = fromDIP(Border + TopMargin);
    const int bottom = fromDIP(Border + BottomMargin + 1);
    m_digitHeight = height - bottom - top;
    const int left = fromDIP(Border + LeftMargin);
    const int spacing = fromDIP(CellSpacing);

    int signWidth = 0;
    m_signRect = DigitCell{};
    if (m_signCell)
    {
        const Extent sign = extent(m_digitHeight, "-");
        m_signRect = DigitCell{left, top, sign.width, m_digitHeight + 1};
        signWidth = sign.width + spacing;
    }
    const Extent zero = extent(m_digitHeight, "0");
    const int cellWidth = zero.width + fromDIP(2 * CellSpacing);
    const int room = width - fromDIP(2 * Border) - spacing - fromDIP(LeftMargin + RightMargin) - signWidth;
    const int pitch = spacing + cellWidth;
    // Only whole cells count: room 100 at pitch 15 gives 6. A pitch of 0 or less and a negative
    // room both give no cells.
    const int count = pitch > 0 ? std::max(room / pitch, 0) : 0;

    m_cells.assign(static_cast<size_t>(count), DigitCell{});
    int x = left + signWidth;
    // Cells are placed from left to right but numbered from the right, so that index 0 is the
    // lowest digit.
    for (int index = count - 1; index >= 0; --index)
    {
        m_cells[static_cast<size_t>(index)] = DigitCell{x, top, cellWidth, m_digitHeight + 1};
        x += pitch;
    }
    m_layoutValid = true;
    // A narrower layout may have removed the selected cell. The inner max keeps the upper bound
    // from falling below 0, which std::clamp doesn't allow, when there are no cells.
    m_position = std::clamp(m_position, 0, std::max(HighestSelectablePosition(), 0));
}

int zpDigitEntryModel::HighestSelectablePosition() const
{
    const int count = static_cast<int>(m_cells.size());
    // The decimal point takes a cell of its own, so six cells offer positions 0 to 4 with decimals
    // and 0 to 5 without.
    return m_location > 0 ? count - 2 : count - 1;
}

int zpDigitEntryModel::CellOfPosition(int position) const
{
    // With two decimal places, cell 2 holds the point: positions 0 and 1 map to the same cells,
    // and position 2 maps to cell 3.
    return (m_location > 0 && position >= m_location) ? position + 1 : position;
}

std::optional<int> zpDigitEntryModel::SelectedCell() const
{
    if (!m_selectionShown)
        return std::nullopt;
    const int cell = CellOfPosition(m_position);
    if (cell < 0 || cell >= static_cast<int>(m_cells.size()))
        return std::nullopt;
    return cell;
}

std::optional<int64_t> zpDigitEntryModel::Weight(int position) const
{
    int64_t weight = 1;
    // Computes the radix to the power of position, or nothing once that leaves int64_t; in radix
    // 10 position 18 still fits and 19 doesn't.
    for (int i = 0; i < position; ++i)
        if (__builtin_mul_overflow(weight, static_cast<int64_t>(m_radix), &weight))
            return std::nullopt;
    return weight;
}

zpDigitEntryModel::Reaction zpDigitEntryModel::Offer(std::optional<int64_t> candidate)
{
    Reaction reaction;
    // An empty candidate stands for an overflow and is refused like one out of range: the value
    // stays and the reaction is the default one. An accepted candidate is reported even if it
    // equals the current value, which OnKey relies on to advance after a digit is retyped.
    if (!candidate || CheckRange(*candidate) != RangeState::InRange)
        return reaction;
    m_value = *candidate;
    reaction.repaint = true;
    reaction.postChanged = true;
    return reaction;
}

int zpDigitEntryModel::DigitOfKey(int keyCode, int radix)
{
    int digit = -1;
    if (keyCode >= '0' && keyCode <= '9')
        digit = keyCode - '0';
    else if (radix == 16 && keyCode >= 'A' && keyCode <= 'F')
        digit = keyCode - 'A' + 10;
    else if (radix == 16 && keyCode >= 'a' && keyCode <= 'f')
        digit = keyCode - 'a' + 10;
    // Rejects digits too large for the radix, such as '8' in radix 8, and lets -1 through for keys
    // that are no digit.
    return digit < radix ? digit : -1;
}

// Replaces the selected digit and keeps the others and the sign. For 1234 at position 1 with digit
// 7, the weight is 10 and the old digit 3, so 1234 - 30 + 70 gives 1274; -1234 gives -1274.
std::optional<int64_t> zpDigitEntryModel::WithDigit(int digit) const
{
    const std::optional<int64_t> weight = Weight(m_position);
    if (!weight)
        return std::nullopt;
    const uint64_t w = static_cast<uint64_t>(*weight);
    const uint64_t magnitude = Magnitude(m_value);
    const uint64_t old = (magnitude / w) % static_cast<uint64_t>(m_radix);
    uint64_t replaced = magnitude - old * w;
    if (__builtin_add_overflow(replaced, static_cast<uint64_t>(digit) * w, &replaced))
        return std::nullopt;
    if (m_value < 0)
    {
        if (replaced > static_cast<uint64_t>(kMax) + 1)
            return std::nullopt;
        // A magnitude of 2^63 is valid only as kMin and can't be reached by negating an int64_t,
        // hence the separate case.
        return replaced == static_cast<uint64_t>(kMax) + 1 ? kMin : -static_cast<int64_t>(replaced);
    }
    if (replaced > static_cast<uint64_t>(kMax))
        return std::nullopt;
    return static_cast<int64_t>(replaced);
}

zpDigitEntryModel::Reaction zpDigitEntryModel::OnKey(int keyCode)
{
    Reaction reaction;
    if (m_displayOnly)
        return reaction;
    const int highest = std::max(HighestSelectablePosition(), 0);
    switch (keyCode)
    {
    case KeyLeft:
    case KeyBackspace:
        // With the selection hidden, the first press only shows it where it last was; later
        // presses move it one digit left, to a higher position.
        if (m_selectionShown)
        {
            if (m_position < highest)
                ++m_position;
        }
        else
            m_selectionShown = true;
        reaction.repaint = true;
        return reaction;
    case KeyRight:
        if (m_selectionShown)
        {
            if (m_position > 0)
                --m_position;
        }
        else
        {
            m_selectionShown = true;
            // Coming from a hidden selection, the right key starts at the leftmost digit.
            m_position = highest;
        }
        reaction.repaint = true;
        return reaction;
    case '-':
    case KeyNumpadMinus:
        // Subtracting from 0 with the overflow check makes kMin yield no candidate instead of
        // overflowing.
        return Offer(Subtract(0, m_value));
    case '+':
    case KeyNumpadPlus:
        return m_value < 0 ? Offer(Subtract(0, m_value)) : reaction;
    case KeyUp:
    case KeyDown:
    {
        // Steps by the weight of the selected digit with normal carry: 199 at position 1 goes up
        // to 209.
        const std::optional<int64_t> weight = Weight(m_position);
        if (!weight)
            return reaction;
        return Offer(keyCode == KeyUp ? Add(m_value, *weight) : Subtract(m_value, *weight));
    }
    default:
        break;
    }
    const int digit = DigitOfKey(keyCode, m_radix);
    if (digit < 0)
        return reaction;
    reaction = Offer(WithDigit(digit));
    // The selection advances to the next lower digit only when the digit was accepted, so after a
    // refusal the user can retype it in place.
    if (reaction.postChanged && m_position > 0)
        --m_position;
    return reaction;
}

zpDigitEntryModel::Reaction zpDigitEntryModel::OnWheel(int rotation, int delta)
{
    Reaction reaction;
    if (m_displayOnly || !m_selectionShown)
        return reaction;
    // Division drops partial notches: a rotation of 60 with a delta of 120 gives no step. A zero
    // delta is replaced by 120 to avoid dividing by zero.
    const int steps = rotation / (delta != 0 ? delta : 120);
    const std::optional<int64_t> weight = Weight(m_position);
    int64_t d = 0;
    std::optional<int64_t> candidate;
    if (weight && !__builtin_mul_overflow(static_cast<int64_t>(steps), *weight, &d))
    {
        // For 5 and one step down on the tens, d is -10 and the sum -5. The sign has changed, so
        // the candidate becomes -10 - 5 = -15, which keeps the 5.
        candidate = Add(m_value, d);
        // Crossing zero keeps the other digits of the magnitude and flips the sign.
        if (candidate && ((m_value > 0 && *candidate < 0) || (m_value < 0 && *candidate > 0)))
            candidate = Subtract(d, m_value);
    }
    if (candidate && CheckRange(*candidate) == RangeState::InRange)
        m_value = *candidate;
    reaction.repaint = true;
    reaction.postChanged = true;
    return reaction;
}

zpDigitEntryModel::Reaction zpDigitEntryModel::OnPointerMoved(int x, int y)
{
    Reaction reaction;
    const bool wasShown = m_selectionShown;
    m_selectionShown = false;
    for (size_t i = 0; i < m_cells.size(); ++i)
    {
        if (!m_cells[i].Contains(x, y))
            continue;
        const int index = static_cast<int>(i);
        reaction.repaint = true;
        // The cell of the decimal point can't be selected. Cells left of it map back to one
        // position lower, the reverse of CellOfPosition: with two places, cell 3 is position 2.
        if (!(m_location > 0 && index == m_location))
        {
            m_selectionShown = true;
            m_position = (m_location > 0 && index > m_location) ? index - 1 : index;
        }
        break;
    }
    reaction.takeFocus = m_selectionShown;
    // Moving off the cells must repaint as well, or the old highlight would stay visible.
    if (wasShown && !m_selectionShown)
        reaction.repaint = true;
    return reaction;
}

zpDigitEntryModel::Reaction zpDigitEntryModel::OnPointerEntered()
{
    Reaction reaction;
    if (m_displayOnly)
        return reaction;
    m_hot = true;
    reaction.startFade = true;
    reaction.repaint = true;
    return reaction;
}

zpDigitEntryModel::Reaction zpDigitEntryModel::OnPointerLeft()
{
    Reaction reaction;
    if (m_displayOnly)
        return reaction;
    m_selectionShown = false;
    m_hot = false;
    reaction.startFade = true;
    reaction.repaint = true;
    return reaction;
}

// Moves the fade level one step up while hot and one step down otherwise, and returns whether
// another tick is needed. Since the level is kept, a pointer leaving halfway fades back from
// there.
bool zpDigitEntryModel::OnFadeTick()
{
    if (m_hot)
    {
        m_fade = std::min(m_fade + 1, FadeSteps);
        return m_fade < FadeSteps;
    }
    m_fade = std::max(m_fade - 1, 0);
    return m_fade > 0;
}
