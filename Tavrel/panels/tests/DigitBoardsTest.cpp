// Digit displays and entries on simulated boards with 8-, 16- and 32-bit wires: the display joins
// the chosen wire-out words of the board, the entry's words arrive at the board's wire-ins.

#include "DisplayTestHelpers.h"
#include "PanelTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "sim/usb2/usb2firmware.h"
#include "sim/usb3/usb3firmware.h"
#include "zpCPanelDigitDisplay.h"
#include "zpCPanelDigitEntry.h"
#include "zpCUsb3Tavrel.h"
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"
#include "zpUsb3SimBoard.h"

#include <map>

namespace
{

struct Board
{
    const char* what;
    uint32_t width;
    bool usb3;
    int32_t product;
};

class DigitBoardsTest : public PanelTest, public testing::WithParamInterface<Board>
{
protected:
    DigitBoardsTest() : useBus(bus), useClock(clock)
    {
        zpInstallUsb2Kind();
        zpInstallUsb3Kind();
    }

    // Plugs the board, opens a device window on it and returns its design.
    zpSim::LoopbackDesign* Open(const Board& board)
    {
        zpSim::SimulatedBoard made = board.usb3 ? zpMakeUsb3SimBoard(board.product, "DIGIT00001")
                                                : zpMakeUsb2SimBoard(board.product, "DIGIT00001");
        zpSim::LoopbackDesign* design =
            board.usb3 ? static_cast<zpSim::Usb3Firmware*>(made.personality.get())->Design()
                       : static_cast<zpSim::Usb2Firmware*>(made.personality.get())->Design();
        bus.Plug(std::move(made.record), std::move(made.personality));
        EXPECT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("DIGIT00001")));
        return design;
    }

    // The loopback design answers each wire-out with the complement of its wire-in; the wire-ins
    // go through the device as any program's would (boards with a command stream latch them
    // when the wire-outs are read).
    void SetWireOuts(const std::map<uint32_t, uint32_t>& words)
    {
        zpCTavrelMT::LockedDevice locked = holder.Lock();
        for (const auto& [endpoint, word] : words)
            locked->SetWireInValue(static_cast<int32_t>(endpoint - 0x20), ~word);
        locked->UpdateWireIns();
    }

    bool LoadPanel(const std::string& objects)
    {
        return Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\">" + objects + "</object>"));
    }

    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
};

TEST_P(DigitBoardsTest, TheDisplayJoinsTheBoardsWireOutsWordByWord)
{
    const Board& board = GetParam();
    zpSim::LoopbackDesign* design = Open(board);
    ASSERT_NE(design, nullptr);
    // A 24-bit value at bit 4 of 0x20: on 8-bit wires it takes four words, on 16-bit two, on
    // 32-bit one.
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitDisplay"><endpoint>0x20</endpoint><bit>4</bit><maxvalue>16777215</maxvalue><radix>16</radix></object>)"))
        << LogText();
    zpCPanelDigitDisplay* display = ComponentsIn<zpCPanelDigitDisplay>(Panel(0)).at(0);
    EXPECT_EQ(display->GetWireWidth(), board.width);

    const uint32_t wmask = board.width == 8 ? 0xFF : board.width == 16 ? 0xFFFF : 0xFFFFFFFF;
    // The value 0xABCDEF laid out as the board's words, with every other bit set.
    std::map<uint32_t, uint32_t> words;
    const uint64_t value = 0xABCDEF;
    words[0x20] = static_cast<uint32_t>((value << 4) & wmask) | 0x5;
    for (uint32_t k = 1, s = board.width - 4; s < 24; ++k, s += board.width)
        words[0x20 + k] = static_cast<uint32_t>(value >> s) & wmask;
    words[0x20 + static_cast<uint32_t>(words.size())] = wmask; // the word after the last one is not read
    if (board.width == 32)
        words[0x20] |= 0xF0000000;
    SetWireOuts(words);
    RunUpdateCycle();
    EXPECT_EQ(display->GetValue(), 0xABCDEF);
}

TEST_P(DigitBoardsTest, TheEntrysWordsArriveAtTheBoardsWireIns)
{
    const Board& board = GetParam();
    zpSim::LoopbackDesign* design = Open(board);
    ASSERT_NE(design, nullptr);
    // The program's own cache of the wire-ins, sent whole with every update.
    constexpr uint32_t pattern = 0xA5A5A5A5;
    for (int32_t endpoint = 1; endpoint <= 6; ++endpoint)
        holder.Lock()->SetWireInValue(endpoint, pattern);
    // 20 bits of -2 at bit 0 of 0x02: 0xFFFFE under the mask, in as many words as the width needs.
    ASSERT_TRUE(LoadPanel(R"(
        <object class="zpDigitEntry"><endpoint>0x02</endpoint><bit>0</bit><maxvalue>1048575</maxvalue>
          <minvalue>-10</minvalue><value>-2</value></object>)"))
        << LogText();
    EXPECT_EQ(ComponentsIn<zpCPanelDigitEntry>(Panel(0)).at(0)->GetWireWidth(), board.width);
    const std::array<uint32_t, zpSim::LoopbackDesign::kWords>& words = design->WireIns();
    const uint32_t wmask = board.width == 8 ? 0xFF : board.width == 16 ? 0xFFFF : 0xFFFFFFFF;
    uint64_t joined = 0;
    uint32_t k = 0;
    for (uint32_t s = 0; s < 20; s += board.width, ++k)
    {
        const uint32_t mask = static_cast<uint32_t>((0xFFFFFull >> s) & wmask);
        EXPECT_EQ(words[2 + k] & ~mask & wmask, pattern & ~mask & wmask)
            << "word " << k << ": other bits kept";
        joined |= static_cast<uint64_t>(words[2 + k] & mask) << s;
    }
    EXPECT_EQ(joined, 0xFFFFEu);
    EXPECT_EQ(words[2 + k], pattern & wmask) << "the word after the value is untouched";
    EXPECT_EQ(words[1], pattern & wmask);
}

INSTANTIATE_TEST_SUITE_P(Widths, DigitBoardsTest,
                         testing::Values(Board{"usb2_8bit", 8, false, ZP_PRODUCT_QB1100V1},
                                         Board{"usb2_16bit", 16, false, ZP_PRODUCT_QB3300LX45},
                                         Board{"usb3_32bit", 32, true, ZP_PRODUCT_QB4100K160T}),
                         [](const testing::TestParamInfo<Board>& info)
                         { return std::string(info.param.what); });

} // namespace
