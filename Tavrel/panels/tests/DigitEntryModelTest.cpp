// The digit control's model on its own: the text for values and radixes, the digit mask, the
// cells around the decimal point, editing by keys, wheel and pointer, the setter errors and the
// fade. Arithmetic at the ends of the signed 64-bit range is refused or saturated, never wrapped.

#include "zpDigitEntryModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

// Drives zpDigitEntryModel directly, with no window, device or font, and checks its value, text,
// cells and reactions. The model holds an integer in units of its last digit, and the limits,
// digit mask and decimal point decide how it is shown and which edits it accepts. Input handlers
// return a Reaction telling the control whether to repaint, take focus, start a fade or post a
// value change, and the tests read those flags instead of waiting for events. Pointer tests must
// lay the model out first, since a selection is made by hitting a cell. The two constants below
// are the ends of the range at which steps, negation and scaling must not overflow.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Layout with identity pixel conversion: a "0" is 8 wide, a "-" 5, both 10 high.
void LayOut(zpDigitEntryModel& model, int width, int height = 20)
{
    // The callbacks replace the window: the first converts lengths, the second measures a text.
    // Fixed sizes make the cell positions below computable by hand.
    model.Layout(
        width, height, [](int d) { return d; },
        [](int, const char* text) {
            return zpDigitEntryModel::Extent{text[0] == '-' ? 5 : 8, 10};
        });
}

// Moves the pointer to the middle of a cell.
zpDigitEntryModel::Reaction PointAtCell(zpDigitEntryModel& model, int index)
{
    // at() throws when the layout produced no such cell, so a wrong index fails the test at once.
    const DigitCell& cell = model.GetCells().at(static_cast<size_t>(index));
    return model.OnPointerMoved(cell.x + cell.width / 2, cell.y + cell.height / 2);
}

// The other tests rely on these defaults when they leave a limit unset, above all the upper limit
// of 100.
TEST(DigitEntryModel, DefaultsShowASingleZeroWithMask127)
{
    zpDigitEntryModel model;
    EXPECT_EQ(model.GetRadix(), 10);
    EXPECT_EQ(model.GetLowerLimit(), 0);
    EXPECT_EQ(model.GetUpperLimit(), 100);
    EXPECT_EQ(model.GetDigitMask(), 127u);
    EXPECT_EQ(model.GetText(), "0");
    EXPECT_FALSE(model.HasSignCell());
}

// The mask has every bit set up to the highest one of the limit: 100 is binary 1100100, seven
// bits, hence 127, while 256 needs nine and gives 511. Zero and negative limits have no digit
// bits.
TEST(DigitEntryModel, DigitMaskCoversTheHighestBitOfTheUpperLimit)
{
    const std::pair<int64_t, uint64_t> cases[] = {
        {100, 127},
        {255, 255},
        {256, 511},
        {1, 1},
        {0, 0},
        {-5, 0},
        {kInt64Max, uint64_t(kInt64Max)},
        {(int64_t(1) << 40) - 1, (uint64_t(1) << 40) - 1},
    };
    for (const auto& [limit, mask] : cases)
        EXPECT_EQ(zpDigitEntryModel::DigitMaskOf(limit), mask) << limit;
}

TEST(DigitEntryModel, TextForValuesRadixesAndDecimalPoint)
{
    struct Case
    {
        int radix;
        int location;
        int64_t lower, upper, value;
        const char* text;
    };
    // Radixes other than 10 are padded to the digits the upper limit needs, so 10 under 255 is
    // "0A" and 1 under 5 is "001"; an upper limit of 0 needs none and the text is empty. Decimal
    // text has no leading zeros except the one before the point: 5 with two decimals is "0.05".
    const Case cases[] = {
        {10, 0, 0, 100, 5, "5"},       {10, 0, 0, 100, 0, "0"},
        {10, 0, -100, 100, -13, "13"}, // the sign has a cell of its own
        {16, 0, 0, 255, 10, "0A"},     {16, 0, 0, 255, 5, "05"},
        {16, 0, 0, 255, 0, "00"},      {16, 0, 0, 0xFFFF, 0xBEEF, "BEEF"},
        {16, 0, 0, 0, 0, ""},          {2, 0, 0, 5, 1, "001"},
        {2, 0, 0, 5, 5, "101"},        {8, 0, 0, 63, 8, "10"},
        {10, 2, 0, 100, 5, "0.05"},    {10, 2, 0, 1000, 125, "1.25"},
        {10, 2, 0, 100, 0, "0.00"},    {10, 1, 0, 1000, 1000, "100.0"},
    };
    for (const Case& c : cases)
    {
        zpDigitEntryModel model;
        model.SetRadix(c.radix);
        // Comes before the limits, because moving the point rescales them: an upper limit of 100
        // set first would turn into 10000.
        if (c.location > 0)
            model.SetDecimalPointLocation(c.location);
        model.SetLowerLimit(c.lower);
        model.SetUpperLimit(c.upper);
        // Needs the limits in place, as an editable model refuses a value outside them; 0xBEEF
        // would fail against the default of 100.
        ASSERT_TRUE(model.SetValue(c.value)) << c.value;
        EXPECT_EQ(model.GetText(), c.text) << "radix " << c.radix << " value " << c.value;
    }
}

// An entry refuses what it cannot hold, whereas a display has to show whatever the device reports
// and flag it through CheckRange.
TEST(DigitEntryModel, DisplayOnlyShowsAnyValueMaskedAndReportsTheRange)
{
    zpDigitEntryModel editable;
    EXPECT_FALSE(editable.SetValue(150));
    EXPECT_EQ(editable.GetValue(), 0);

    // The constructor argument makes the model display-only.
    zpDigitEntryModel display(true);
    EXPECT_TRUE(display.SetValue(150));
    EXPECT_EQ(display.CheckRange(), zpDigitEntryModel::RangeState::AboveMaximum);
    EXPECT_EQ(display.GetText(), "22") << "150 AND 127";
    EXPECT_TRUE(display.SetValue(-1));
    EXPECT_EQ(display.CheckRange(), zpDigitEntryModel::RangeState::BelowMinimum);

    // The most negative value has no positive twin; its magnitude is taken without overflow.
    display.SetUpperLimit(kInt64Max);
    EXPECT_TRUE(display.SetValue(kInt64Min));
    // The magnitude is 2^63, one bit above the 63-bit mask, so nothing of it is left to show.
    EXPECT_EQ(display.GetText(), "0");
    display.SetLowerLimit(kInt64Min);
    // The value itself was kept in full; with the lower limit moved down to it, it is in range.
    EXPECT_EQ(display.CheckRange(), zpDigitEntryModel::RangeState::InRange);
}

// In an editable model, a change of limits moves the value too, so it need not be set again
// afterwards.
TEST(DigitEntryModel, LimitsPullTheValueInAndTheLowerLimitDecidesTheSignCell)
{
    zpDigitEntryModel model;
    ASSERT_TRUE(model.SetValue(80));
    model.SetUpperLimit(50);
    EXPECT_EQ(model.GetValue(), 50);
    // 50 needs six bits, so the mask shrinks from 127 to 63 along with the limit.
    EXPECT_EQ(model.GetDigitMask(), 63u);
    model.SetLowerLimit(-5);
    // The cell depends on whether the lower limit is negative, not on the current value, which is
    // still positive here.
    EXPECT_TRUE(model.HasSignCell());
    model.SetLowerLimit(60);
    EXPECT_FALSE(model.HasSignCell());
    EXPECT_EQ(model.GetValue(), 60);
}

// The setters check their argument before they change anything, so a caught error leaves the model
// usable.
TEST(DigitEntryModel, SetterErrorsKeepTheState)
{
    struct Case
    {
        int radixFirst;    // set before, 0 for none
        int locationFirst; // set before, 0 for none
        bool setRadix;     // else the decimal point location
        int argument;
        const char* message;
    };
    // With radix 16 and location -2 both rules are broken, and the message shows that the sign is
    // checked first. The bound of 18 comes from 10^18 fitting below 2^63, about 9.22 * 10^18,
    // while 10^19 does not.
    const Case cases[] = {
        {0, 1, true, 16, "Failed to set the radix when the decimal point location is greater than zero."},
        {0, 0, true, 12, "Unsupported radix value: 12."},
        {0, 0, true, 0, "Unsupported radix value: 0."},
        {0, 0, false, -1, "Decimal point location must be greater or equal to zero."},
        {16, 0, false, 1, "Decimal point location is only supported when using radix equal to 10."},
        {16, 0, false, -2, "Decimal point location must be greater or equal to zero."},
        // Ten to the location must stay inside the signed 64-bit range.
        {0, 0, false, 19, "Decimal point location must be less or equal to 18."},
        {0, 2, false, 2147483647, "Decimal point location must be less or equal to 18."},
    };
    for (const Case& c : cases)
    {
        zpDigitEntryModel model;
        // The preparation stays outside the try block, so an error here fails the test instead of
        // being compared with the expected message.
        if (c.radixFirst)
            model.SetRadix(c.radixFirst);
        if (c.locationFirst)
            model.SetDecimalPointLocation(c.locationFirst);
        // Taken after the preparation, as this is the state the failing call has to leave alone.
        const int radix = model.GetRadix();
        const int location = model.GetDecimalPointLocation();
        try
        {
            if (c.setRadix)
                model.SetRadix(c.argument);
            else
                model.SetDecimalPointLocation(c.argument);
            // Reached just when the setter did not throw; the state checks below still run.
            ADD_FAILURE() << "no error for " << c.message;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(model.GetRadix(), radix);
        EXPECT_EQ(model.GetDecimalPointLocation(), location);
    }
}

// The number shown stays the same while the integers behind it change, so 5 becomes 500 and reads
// 5.00.
TEST(DigitEntryModel, MovingTheDecimalPointRescalesValueAndLimits)
{
    zpDigitEntryModel model;
    ASSERT_TRUE(model.SetValue(5));
    model.SetDecimalPointLocation(2);
    EXPECT_EQ(model.GetValue(), 500);
    EXPECT_EQ(model.GetLowerLimit(), 0);
    EXPECT_EQ(model.GetUpperLimit(), 10000);
    // The mask follows the rescaled limit: 10000 lies between 2^13 and 2^14, which gives 2^14 - 1.
    EXPECT_EQ(model.GetDigitMask(), 16383u);
    EXPECT_EQ(model.GetText(), "5.00");
    EXPECT_DOUBLE_EQ(model.GetFloatValue(), 5.0);
    model.SetDecimalPointLocation(1);
    // Going from two places to one divides by 10, so 500 becomes 50.
    EXPECT_EQ(model.GetValue(), 50);
    EXPECT_EQ(model.GetUpperLimit(), 1000);

    // Rescalings and float arguments beyond the range saturate instead of wrapping.
    model.SetUpperLimit(kInt64Max);
    // From one place to eighteen is a factor of 10^17, far too much for a limit that is already at
    // the top of the range.
    model.SetDecimalPointLocation(18);
    EXPECT_EQ(model.GetUpperLimit(), kInt64Max);
    model.SetFloatLowerLimit(-1e300);
    EXPECT_EQ(model.GetLowerLimit(), kInt64Min);
    // NaN has no integer value; it is taken as 0, which is inside the limits, so the call
    // succeeds.
    EXPECT_TRUE(model.SetFloatValue(std::nan("")));
    EXPECT_EQ(model.GetValue(), 0);
}

// The point has to be set first, since the float setters multiply by ten to its location.
TEST(DigitEntryModel, FloatSettersScaleByTheDecimalPointAndTruncate)
{
    zpDigitEntryModel model;
    model.SetDecimalPointLocation(2);
    model.SetFloatUpperLimit(10.0);
    model.SetFloatLowerLimit(-2.5);
    EXPECT_EQ(model.GetUpperLimit(), 1000);
    EXPECT_EQ(model.GetLowerLimit(), -250);
    EXPECT_TRUE(model.SetFloatValue(1.259));
    EXPECT_EQ(model.GetValue(), 125);
    // -125.9 becomes -125, toward zero; rounding down would give -126.
    EXPECT_TRUE(model.SetFloatValue(-1.259));
    EXPECT_EQ(model.GetValue(), -125);
    // 10.5 scales to 1050, above the limit of 1000, so the value stays as it was.
    EXPECT_FALSE(model.SetFloatValue(10.5));
    EXPECT_DOUBLE_EQ(model.GetFloatUpperLimit(), 10.0);
    // 2^63 is one more than an int64_t can hold, and casting such a double is undefined in C++, so
    // it has to be caught before the cast.
    EXPECT_EQ(TruncateToInt64(9223372036854775808.0), kInt64Max);
    EXPECT_EQ(TruncateToInt64(-9223372036854775808.0), kInt64Min);
    // The largest double below 2^63, 1024 less than it, must pass through exactly and not be
    // saturated.
    EXPECT_EQ(TruncateToInt64(9223372036854774784.0), 9223372036854774784);
}

// Decimals without an exact binary form scale to the integer they write; true fractions beyond
// the decimal point are still cut off toward zero.
TEST(DigitEntryModel, DecimalsScaleToTheIntegerTheyWriteAndFractionsAreTruncated)
{
    struct Case
    {
        int location;
        double value;
        int64_t scaled;
    };
    // 4.35 times 100 falls just short of 435 and has to be corrected, while 0.5699999 gives
    // 56.99999, a true fraction, and is cut to 56. The tolerance must lie between the two. With
    // location 0 nothing is scaled, so even the double next below 1 gives 0.
    const Case cases[] = {
        {2, 0.57, 57},   {2, 0.29, 29},     {2, 4.35, 435},   {2, -0.57, -57}, {2, -4.35, -435},
        {1, 0.3, 3},     {3, 0.001, 1},     {4, 1.0005, 10005}, {2, 0.567, 56}, {2, -0.567, -56},
        {2, 1.259, 125}, {1, 9.95, 99},     {2, 2.675, 267},  {2, 0.5699999, 56}, {0, 0.9999999999999999, 0},
        {2, 1e15, 100000000000000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.location);
        zpDigitEntryModel model;
        model.SetDecimalPointLocation(c.location);
        // The whole range is opened so that no case is refused; done after moving the point, which
        // would rescale the limits.
        model.SetUpperLimit(kInt64Max);
        model.SetLowerLimit(kInt64Min);
        ASSERT_TRUE(model.SetFloatValue(c.value));
        EXPECT_EQ(model.GetValue(), c.scaled);

        // Checks that the limit setters scale exactly like the value setter; otherwise a value
        // equal to its limit could be refused.
        zpDigitEntryModel limits;
        limits.SetDecimalPointLocation(c.location);
        limits.SetFloatUpperLimit(c.value);
        EXPECT_EQ(limits.GetUpperLimit(), c.scaled) << "upper limit";
        limits.SetFloatLowerLimit(c.value);
        EXPECT_EQ(limits.GetLowerLimit(), c.scaled) << "lower limit";
    }

    // Moving the point: 0.570 at three places is 0.57 at two, 0.567 keeps 56.
    struct Move
    {
        int64_t atThree;
        int64_t atTwo;
    };
    for (const Move& m : {Move{570, 57}, Move{290, 29}, Move{4350, 435}, Move{-570, -57}, Move{567, 56}})
    {
        zpDigitEntryModel model;
        model.SetDecimalPointLocation(3);
        // Set after the point, so it is -10.000 in units of the third decimal and lets -570 in.
        // The default upper limit has already grown to 100000, enough for 4350.
        model.SetLowerLimit(-10000);
        ASSERT_TRUE(model.SetValue(m.atThree));
        model.SetDecimalPointLocation(2);
        EXPECT_EQ(model.GetValue(), m.atTwo) << m.atThree;
        EXPECT_EQ(model.GetLowerLimit(), -1000);
    }
}

// Cell indices and digit positions differ: the cell at the index of the decimal point holds the
// point, and cells to its left are one ahead of their position.
TEST(DigitEntryModel, CellsRunRightToLeftAndThePointTakesACellOfItsOwn)
{
    zpDigitEntryModel model;
    model.SetDecimalPointLocation(2);
    ASSERT_TRUE(model.SetValue(5));
    LayOut(model, 100);
    // (100 - 4 - 1 - 2) / (1 + 10) cells of 10 pixels, from x = 3; index 0 is the rightmost.
    ASSERT_EQ(model.GetCells().size(), 8u);
    EXPECT_EQ(model.GetDigitHeight(), 13);
    EXPECT_EQ(model.GetCells()[7].x, 3);
    EXPECT_EQ(model.GetCells()[0].x, 3 + 7 * 11);
    EXPECT_EQ(model.GetCells()[0].width, 10);
    EXPECT_EQ(model.GetCells()[0].height, 14);
    // Eight cells less the one for the point leave seven digits, positions 0 to 6.
    EXPECT_EQ(model.HighestSelectablePosition(), 6);

    // The point's cell selects nothing; the cell left of it is the units digit.
    zpDigitEntryModel::Reaction onPoint = PointAtCell(model, 2);
    EXPECT_FALSE(model.IsSelectionShown());
    EXPECT_TRUE(onPoint.repaint);
    EXPECT_FALSE(onPoint.takeFocus);
    zpDigitEntryModel::Reaction onUnits = PointAtCell(model, 3);
    EXPECT_TRUE(model.IsSelectionShown());
    EXPECT_TRUE(onUnits.takeFocus);
    EXPECT_EQ(model.GetSelectedPosition(), 2);
    EXPECT_EQ(model.SelectedCell(), 3);
    // Right of the point, the cell index and the position are the same.
    PointAtCell(model, 1);
    EXPECT_EQ(model.GetSelectedPosition(), 1);
    EXPECT_EQ(model.SelectedCell(), 1);

    // Off every cell the selection goes; a repaint only when it was shown.
    EXPECT_TRUE(model.OnPointerMoved(0, 0).repaint);
    EXPECT_FALSE(model.IsSelectionShown());
    EXPECT_FALSE(model.OnPointerMoved(0, 0).repaint);
}

// Covers both ends of the layout: a sign taking room from the digits, and no room at all.
TEST(DigitEntryModel, ASignCellShiftsTheDigitsAndTooNarrowAControlHasNoCells)
{
    zpDigitEntryModel model;
    model.SetLowerLimit(-100);
    LayOut(model, 100);
    EXPECT_EQ(model.GetSignCell().x, 3);
    EXPECT_EQ(model.GetSignCell().width, 5);
    // (93 - 6) / 11 cells, starting after the sign.
    ASSERT_EQ(model.GetCells().size(), 7u);
    EXPECT_EQ(model.GetCells()[6].x, 3 + 6);

    // The borders and the sign need 7 + 6 pixels, more than the 10 available, so the room for
    // digits is negative and must give no cells, not a wrapped count.
    LayOut(model, 10);
    EXPECT_TRUE(model.GetCells().empty());
    // The key reveals the hidden selection at the highest position. With no cells that must be
    // held at 0, not -1.
    EXPECT_EQ(model.OnKey(zpDigitEntryModel::KeyRight).repaint, true);
    EXPECT_EQ(model.GetSelectedPosition(), 0) << "still a valid position";
    EXPECT_FALSE(model.SelectedCell());
}

// One editing scenario: the model's setup, an optional pointer position, the keys in order, and
// the state expected after the last one.
struct KeyCase
{
    const char* what;
    int radix;
    int64_t lower, upper, value;
    int selectCell; // pointer on this cell first; -1 for none
    std::vector<int> keys;
    int64_t expected;
    // Counts accepted edits, not changes: entering 0 where a 0 stands still posts, a refused key
    // does not.
    int posted; // value-changed events
    int position;
};

class DigitEntryKeys : public testing::TestWithParam<KeyCase>
{
};

// At width 200 there is room for 17 cells, with or without a sign, so 16 is the highest position
// in the cases below.
TEST_P(DigitEntryKeys, EditTheValue)
{
    const KeyCase& c = GetParam();
    zpDigitEntryModel model;
    model.SetRadix(c.radix);
    model.SetLowerLimit(c.lower);
    model.SetUpperLimit(c.upper);
    ASSERT_TRUE(model.SetValue(c.value));
    LayOut(model, 200);
    // Without this the selection stays hidden at position 0, which the left and right keys treat
    // differently from a visible one.
    if (c.selectCell >= 0)
        PointAtCell(model, c.selectCell);
    int posted = 0;
    // postChanged is a bool, so adding it up counts the events that would be posted.
    for (int key : c.keys)
        posted += model.OnKey(key).postChanged;
    EXPECT_EQ(model.GetValue(), c.expected);
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(model.GetSelectedPosition(), c.position);
}

using K = zpDigitEntryModel;
// A typed digit replaces the one at the selected position and then moves right: 'A' at position 1
// gives 0xA0, 'B' at position 0 gives 0xAB. A refused digit, such as 2 at position 2 making 200
// over a limit of 100, changes neither value nor position. Minus negates either way, while plus
// affects negative values alone. The last cases sit at the ends of the range: -2^63 has no
// positive counterpart, and position 16 in radix 16 weighs 16^16 = 2^64, so these edits are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, DigitEntryKeys,
    testing::Values(
        KeyCase{"up refused above the limit", 10, 0, 100, 95, 2, {K::KeyUp}, 95, 0, 2},
        KeyCase{"up and down", 10, 0, 100, 5, 1, {K::KeyUp, K::KeyUp, K::KeyDown}, 15, 3, 1},
        KeyCase{"typed hex digit, position stays at 0", 16, 0, 255, 10, 0, {'f'}, 15, 1, 0},
        KeyCase{"typed upper-case hex", 16, 0, 255, 0, 1, {'A', 'B'}, 0xAB, 2, 0},
        KeyCase{"digit moves one right", 10, 0, 100, 0, 1, {'5'}, 50, 1, 0},
        KeyCase{"digit refused out of range", 10, 0, 100, 0, 2, {'2'}, 0, 0, 2},
        KeyCase{"digit of another radix", 8, 0, 63, 0, 0, {'9', 'a'}, 0, 0, 0},
        KeyCase{"binary digits", 2, 0, 7, 0, 2, {'1', '0', '1'}, 5, 3, 0},
        KeyCase{"digit keeps the sign", 10, -100, 100, -13, 0, {'7'}, -17, 1, 0},
        KeyCase{"plus on a positive value", 10, -10, 10, 7, -1, {'+', K::KeyNumpadPlus}, 7, 0, 0},
        KeyCase{"minus on a negative value", 10, -10, 10, -7, -1, {'-'}, 7, 1, 0},
        KeyCase{"plus on a negative value", 10, -10, 10, -7, -1, {K::KeyNumpadPlus}, 7, 1, 0},
        KeyCase{"numpad minus", 10, -10, 10, 7, -1, {K::KeyNumpadMinus}, -7, 1, 0},
        KeyCase{"minus refused by the lower limit", 10, 0, 10, 7, -1, {'-'}, 7, 0, 0},
        KeyCase{"down through zero",
                10,
                -100,
                100,
                3,
                0,
                {K::KeyDown, K::KeyDown, K::KeyDown, K::KeyDown},
                -1,
                4,
                0},
        KeyCase{"hidden selection: left shows it in place", 10, 0, 100, 0, -1, {K::KeyLeft}, 0, 0, 0},
        KeyCase{"hidden selection: right shows the highest", 10, 0, 100, 0, -1, {K::KeyRight}, 0, 0, 16},
        KeyCase{"left stops at the highest",
                10,
                0,
                100,
                0,
                15,
                {K::KeyLeft, K::KeyBackspace, K::KeyLeft},
                0,
                0,
                16},
        KeyCase{"right stops at 0", 10, 0, 100, 0, 1, {K::KeyRight, K::KeyRight}, 0, 0, 0},
        KeyCase{"other keys", 10, 0, 100, 5, 0, {'x', ' ', 13}, 5, 0, 0},
        KeyCase{"negating the most negative value",
                10,
                kInt64Min,
                kInt64Max,
                kInt64Min,
                -1,
                {'-', '+'},
                kInt64Min,
                0,
                0},
        KeyCase{
            "up at the largest value", 10, kInt64Min, kInt64Max, kInt64Max, 0, {K::KeyUp}, kInt64Max, 0, 0},
        KeyCase{"down at the most negative value",
                10,
                kInt64Min,
                kInt64Max,
                kInt64Min,
                0,
                {K::KeyDown},
                kInt64Min,
                0,
                0},
        KeyCase{"step weight beyond the range", 16, 0, kInt64Max, 0, 16, {K::KeyUp}, 0, 0, 16}),
    [](const testing::TestParamInfo<KeyCase>& info) { return "case" + std::to_string(info.index); });

TEST(DigitEntryModel, WheelStepsCrossZeroByFlippingTheSign)
{
    struct Case
    {
        int64_t value;
        int cell;
        int rotation, delta;
        int64_t expected;
    };
    // A step that would pass zero flips the sign and then adds the weight to the magnitude: 3 down
    // by 10 is -13, not -7. A rotation of 240 at a delta of 120 makes two steps, taking -3 to -1.
    const Case cases[] = {
        {3, 1, -120, 120, -13}, {-3, 1, 120, 120, 13}, {3, 0, -120, 120, 2},
        {-3, 0, 240, 120, -1},  {5, 0, 360, 0, 8}, // a delta of 0 counts as 120
        {95, 2, 120, 120, 95},                     // refused
        {0, 1, -120, 120, -10},
    };
    for (const Case& c : cases)
    {
        zpDigitEntryModel model;
        model.SetLowerLimit(-100);
        ASSERT_TRUE(model.SetValue(c.value));
        LayOut(model, 200);
        // The wheel acts on the selected digit, so the selection has to be made first; the cell
        // index sets the weight, 10 for cell 1.
        PointAtCell(model, c.cell);
        const zpDigitEntryModel::Reaction reaction = model.OnWheel(c.rotation, c.delta);
        EXPECT_EQ(model.GetValue(), c.expected) << c.value << " by " << c.rotation;
        // This differs from the keys, where a refused edit posts nothing.
        EXPECT_TRUE(reaction.postChanged) << "posted also when refused";
        EXPECT_TRUE(reaction.repaint);
    }
}

// Two reasons for the wheel to do nothing: no digit is selected, or the model is display-only.
TEST(DigitEntryModel, WheelNeedsASelectionAndDisplayOnlyIgnoresEditing)
{
    zpDigitEntryModel model;
    LayOut(model, 200);
    EXPECT_FALSE(model.OnWheel(120, 120).postChanged);
    EXPECT_EQ(model.GetValue(), 0);

    zpDigitEntryModel display(true);
    LayOut(display, 200);
    PointAtCell(display, 0);
    EXPECT_TRUE(display.IsSelectionShown()) << "the pointer selects also when display-only";
    EXPECT_FALSE(display.OnWheel(120, 120).postChanged);
    EXPECT_FALSE(display.OnKey(K::KeyUp).postChanged);
    // With nothing to edit, a display shows no hover effect either.
    EXPECT_FALSE(display.OnPointerEntered().startFade);
    EXPECT_EQ(display.GetValue(), 0);
}

// Each tick moves the level one step toward the end given by the hot state at that moment, so a
// change of direction needs no restart from either end.
TEST(DigitEntryModel, TheFadeRisesToFifteenWhileHotAndFallsBack)
{
    zpDigitEntryModel model;
    EXPECT_TRUE(model.OnPointerEntered().startFade);
    int ticks = 0;
    while (model.OnFadeTick())
        ++ticks;
    // OnFadeTick returns false on the very tick that reaches the top, so the loop counts 14 and
    // the last one is added.
    EXPECT_EQ(ticks + 1, 15) << "a full fade takes 15 ticks";
    EXPECT_EQ(model.GetFadeLevel(), 15);
    EXPECT_FALSE(model.OnFadeTick());
    EXPECT_EQ(model.GetFadeLevel(), 15);

    LayOut(model, 200);
    // Makes a selection, so that its removal by the leaving pointer can be seen below.
    PointAtCell(model, 0);
    const zpDigitEntryModel::Reaction left = model.OnPointerLeft();
    EXPECT_TRUE(left.startFade);
    EXPECT_FALSE(model.IsSelectionShown());
    for (int i = 0; i < 7; ++i)
        model.OnFadeTick();
    // Seven ticks down from 15.
    EXPECT_EQ(model.GetFadeLevel(), 8);
    model.SetHot(true); // focus gained mid-fade: it turns round
    model.OnFadeTick();
    EXPECT_EQ(model.GetFadeLevel(), 9);
}

} // namespace
