// The combo box: which values its entries may carry for the device's wire width, the field they
// give, the write on a choice, and the script callback around it.

#include "InputTest.h"
#include "zpCPanelCombobox.h"

#include <stdexcept>

namespace
{

// Ones and zeros alternate closely, so a field that is not cleared before the write, or a mask
// that is too wide, changes the result.
constexpr uint32_t SEED = 0xA5A5A5A5;

class ComboboxTest : public InputTest
{
protected:
    // Fills all 32 wire-in words without sending, so that the first send comes from the combo box.
    void Seed()
    {
        auto device = holder.Lock();
        for (int endpoint = 0; endpoint < 32; ++endpoint)
            device->SetWireInValue(endpoint, SEED);
    }
    static std::string Combo(const char* name, int bit, const std::vector<std::string>& values)
    {
        std::string text = std::string("<object class=\"zpCombobox\" name=\"") + name +
                           "\"><endpoint>0x00</endpoint><bit>" + std::to_string(bit) + "</bit><options>";
        for (const std::string& value : values)
            text += "<item value=\"" + value + "\">v" + value + "</item>";
        return text + "</options></object>";
    }
    static std::vector<int> Values(zpCPanelCombobox* combo)
    {
        std::vector<int> values;
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            values.push_back(combo->GetValue(i));
        return values;
    }
    // Does by hand what a user's choice does. Selecting alone writes nothing; the event sets off
    // the write.
    void Choose(zpCPanelCombobox* combo, int index)
    {
        combo->SetSelection(index);
        Command(combo, wxEVT_COMBOBOX, index);
    }
};

// A value must fit the wires from the bit upwards, and never more than 16 bits. The mask is then
// just wide enough for the largest value kept.
TEST_F(ComboboxTest, TheWireWidthAboveTheBitLimitsTheValues)
{
    struct Case
    {
        int32_t width;
        int bit;
        std::vector<std::string> offered;
        std::vector<int> kept;
        uint32_t mask;
    };
    // Width 32 at bit 20 leaves 12 wires, so 4095 stays, 4096 goes, and the mask is 0xFFF << 20.
    // The lone 5 at bit 2 needs three bits: 7 << 2 = 0x1C. With no wires left, as for width 8 at
    // bit 8, only 0 is kept, and the mask still has one bit, 0x100.
    const std::vector<Case> cases = {
        {32, 0, {"0", "1", "2", "5"}, {0, 1, 2, 5}, 0x7},
        {32, 2, {"5"}, {5}, 0x1C},
        {32, 0, {"65535", "65536", "-1"}, {65535}, 0xFFFF},
        {32, 16, {"40000", "65535", "65536"}, {40000, 65535}, 0xFFFF0000},
        {32, 20, {"4095", "4096"}, {4095}, 0xFFF00000},
        {16, 0, {"65535", "65536"}, {65535}, 0xFFFF},
        {16, 12, {"15", "16", "3"}, {15, 3}, 0xF000},
        {8, 0, {"255", "256"}, {255}, 0xFF},
        {8, 4, {"15", "16"}, {15}, 0xF0},
        {8, 8, {"1", "0"}, {0}, 0x100},
        {8, 12, {"1", "0"}, {0}, 0x1000},
        // The test realm's device reports no width: at bit 0 only 0.
        {0, 0, {"0", "1"}, {0}, 0x1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("width " + std::to_string(c.width) + " bit " + std::to_string(c.bit));
        OpenDeviceOfWidth(c.width);
        LoadPanel(Combo("c", c.bit, c.offered));
        auto* combo = Find<zpCPanelCombobox>("c");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(Values(combo), c.kept);
        EXPECT_EQ(combo->GetMask(), c.mask);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << "dropped without a message";
        // Each case needs a device of another width, so the window is closed before the next one
        // opens.
        CloseWindow();
    }
}

// An item without a value counts as 0, and elements other than item are ignored. "0x10" and "1a"
// are not whole decimal numbers, so those entries are dropped and not cut down to 0 or 1.
TEST_F(ComboboxTest, ItemsTakeTheirTextAndAWholeDecimalValue)
{
    OpenDeviceOfWidth(32);
    LoadPanel(R"(<object class="zpCombobox" name="c"><endpoint>0x00</endpoint><bit>0</bit><options>
                   <item>none</item><item value="3">a &amp; b_c</item><note value="9">x</note>
                   <item value="0x10">hex</item><item value="1a">junk</item><item value="7">seven</item>
                 </options></object>)");
    auto* combo = Find<zpCPanelCombobox>("c");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(Values(combo), (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(combo->GetString(1), "a & b_c");
    EXPECT_EQ(combo->GetSelection(), 0);
    EXPECT_EQ(Sends(), 0u) << "the first entry is shown, not written";
    EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
}

// The largest value, 9, needs four bits, so the field at bit 4 is 0xF0. Choosing 9 turns
// 0xA5A5A5A5 into 0xA5A5A595, and 5 then gives 0xA5A5A555: the old field is cleared before the new
// value goes in.
TEST_F(ComboboxTest, AChoiceWritesItsValueIntoTheField)
{
    OpenDeviceOfWidth(32);
    Seed();
    LoadPanel(Combo("c", 4, {"0", "9", "5"}));
    auto* combo = Find<zpCPanelCombobox>("c");
    Choose(combo, 1);
    ASSERT_EQ(Sends(), 1u);
    EXPECT_EQ(LastSent(0), (SEED & ~0xF0u) | 0x90u);
    Choose(combo, 2);
    EXPECT_EQ(LastSent(0), (SEED & ~0xF0u) | 0x50u);
    Choose(combo, 0);
    EXPECT_EQ(LastSent(0), SEED & ~0xF0u) << "value 0 clears the whole field";
    EXPECT_EQ(LastSent(1), SEED);
    const size_t before = Sends();
    combo->SetSelection(1);
    EXPECT_EQ(Sends(), before) << "a selection from a script writes nothing";
}

// The mask follows the entries present at the moment. 200 needs eight bits, 0xFF00; once it is
// deleted the largest is 3, and two bits remain, 0x300. An empty list falls back to one bit.
TEST_F(ComboboxTest, ClearAndDeleteShrinkTheField)
{
    OpenDeviceOfWidth(32);
    Seed();
    LoadPanel(Combo("c", 8, {"1", "200", "3"}));
    auto* combo = Find<zpCPanelCombobox>("c");
    EXPECT_EQ(combo->GetMask(), 0xFF00u);
    combo->Delete(1);
    EXPECT_EQ(combo->GetMask(), 0x300u);
    EXPECT_EQ(combo->GetMaxValue(), 3);
    Choose(combo, 1);
    // Index 1 is now the value 3, as the later entry moved up. Bits 10 to 15 keep their seed,
    // since they are no longer part of the field.
    EXPECT_EQ(LastSent(0), (SEED & ~0x300u) | 0x300u);
    combo->Clear();
    EXPECT_EQ(combo->GetCount(), 0u);
    EXPECT_EQ(combo->GetMask(), 0x100u);
    combo->AddItem("one", 1);
    EXPECT_EQ(combo->GetMask(), 0x100u);
    combo->AddItem("big", 70000);
    EXPECT_EQ(combo->GetCount(), 1u) << "scripts meet the same limit";
}

// Four choices of the same entry, each with another act of the script: prevent the write, pick
// another entry, drop the selection, and throw. Only the second sends anything, and it sends the
// value 3 picked by the script, not the chosen 2.
TEST_F(ComboboxTest, TheScriptRunsBeforeTheWriteAndMayPreventOrChangeIt)
{
    OpenDeviceOfWidth(32);
    Seed();
    LoadPanel(Combo("c", 0, {"1", "2", "3"}));
    auto* combo = Find<zpCPanelCombobox>("c");
    RecordingScriptEngine engine(holder);
    engine.Attach(*combo);
    int step = 0;
    engine.onCall = [&](const RecordedCallback& call)
    {
        EXPECT_EQ(call.component, static_cast<void*>(combo));
        EXPECT_EQ(call.componentType, "zpCPanelCombobox *");
        EXPECT_EQ(call.eventType, "zpCCallbackEvent *");
        EXPECT_TRUE(call.deviceWasLocked);
        switch (++step)
        {
        case 1:
            static_cast<zpCCallbackEvent*>(call.event)->preventDefault = true;
            break;
        case 2:
            combo->SetSelection(2);
            break;
        case 3:
            combo->SetSelection(wxNOT_FOUND);
            break;
        default:
            throw std::runtime_error("boom");
        }
    };
    Choose(combo, 1);
    EXPECT_EQ(Sends(), 0u);
    Choose(combo, 1);
    ASSERT_EQ(Sends(), 1u);
    EXPECT_EQ(LastSent(0), (SEED & ~0x3u) | 0x3u) << "the selection is read after the script ran";
    Choose(combo, 1);
    EXPECT_EQ(Sends(), 1u) << "no selection, nothing written";
    EXPECT_THROW(Choose(combo, 1), std::runtime_error);
    EXPECT_EQ(Sends(), 1u);
    EXPECT_TRUE(holder.TryLock());
}

// Covers an empty options element, none at all, a combo box with only a script, and one with no
// binding or function. The last is the single reported error.
TEST_F(ComboboxTest, EmptyListsAndUnboundCombosWriteNothing)
{
    OpenDeviceOfWidth(32);
    LoadPanel(
        R"(<object class="zpCombobox" name="empty"><endpoint>0x00</endpoint><bit>0</bit><options/></object>
                 <object class="zpCombobox" name="none"><endpoint>0x01</endpoint><bit>0</bit></object>
                 <object class="zpCombobox" name="script"><functionname>f</functionname><options>
                   <item value="1">a</item></options></object>
                 <object class="zpCombobox"><options><item value="1">a</item></options></object>)");
    // Selecting the first entry of an empty list would raise a wxWidgets assertion, so none
    // recorded means the load left such lists unselected.
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
    for (const char* name : {"empty", "none"})
    {
        auto* combo = Find<zpCPanelCombobox>(name);
        ASSERT_NE(combo, nullptr) << name;
        EXPECT_EQ(combo->GetCount(), 0u);
        EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
        // The event comes with no entry selected, so there is no value to write even though an
        // endpoint is bound.
        Command(combo, wxEVT_COMBOBOX, -1);
    }
    auto* script = Find<zpCPanelCombobox>("script");
    RecordingScriptEngine engine(holder);
    engine.Attach(*script);
    Choose(script, 0);
    EXPECT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(Sends(), 0u);
    ASSERT_EQ(ResourceErrors().size(), 1u) << LogText();
}

// With no width to go by, only the 16-bit limit holds. At bit 20 a 32-wire device would stop at
// 4095, but here 65535 is kept.
TEST_F(ComboboxTest, WithoutADeviceTheFullLimitApplies)
{
    OpenWindowWithoutDevice();
    LoadPanel(Combo("c", 20, {"65535", "65536"}));
    auto* combo = Find<zpCPanelCombobox>("c");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(Values(combo), (std::vector<int>{65535}));
    Choose(combo, 0);
    EXPECT_EQ(Sends(), 0u);
}

} // namespace
