// The demo design: what a panel sees move without any input, on a virtual clock.

#include "platform/clock.h"
#include "sim/common/bitstream.h"
#include "sim/common/loopbackdesign.h"

#include <gtest/gtest.h>

using namespace zpSim;

namespace
{

// Each test builds its LoopbackDesign only after the fixture has installed the virtual clock, so
// time moves only through clock.Advance and the expected counts are exact.
class DemoDesignTest : public testing::Test
{
protected:
    // The clock starts away from zero, so a counter taken from absolute time rather than from the
    // design's construction would fail the first zero check.
    DemoDesignTest() : useClock(clock) { clock.Advance(123456); }

    static SimDesign Demo()
    {
        SimDesign design;
        design.demo = true;
        return design;
    }

    // Must stay declared before useClock, which takes it at construction and is destroyed first.
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
};

TEST_F(DemoDesignTest, TheBitstreamFlagChoosesTheDemoDesign)
{
    // A round trip through build and parse; the default design below is the counter-case, so a
    // parser that always reported demo would fail.
    const auto parsed = ParseSimBitstream(BuildSimBitstream(Demo(), 40), true);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->demo);
    EXPECT_FALSE(parsed->flashLoader);
    EXPECT_FALSE(ParseSimBitstream(BuildSimBitstream(SimDesign{}, 40), true)->demo);
}

TEST_F(DemoDesignTest, TheCounterAdvancesOnThePlatformClockFromWhenTheDesignCameUp)
{
    LoopbackDesign design(Demo());
    EXPECT_EQ(design.WireOuts()[0], 0u);
    clock.Advance(99);
    EXPECT_EQ(design.WireOuts()[0], 0u);
    clock.Advance(1);
    EXPECT_EQ(design.WireOuts()[0], 1u);
    // 99 + 1 + 2550 = 2650 ms since construction, and one step per full 100 ms gives 26, with the
    // remaining 50 ms dropped.
    clock.Advance(2550);
    EXPECT_EQ(design.WireOuts()[0], 26u);
    EXPECT_EQ(design.WireOuts()[0], 26u) << "reading does not advance it";
}

TEST_F(DemoDesignTest, WireInsReadBackUnchangedBesideTheCounter)
{
    SimDesign seeded = Demo();
    seeded.wireInSeed = 0x5EED0000;
    LoopbackDesign design(seeded);
    EXPECT_EQ(design.WireOuts()[1], 0u) << "the wire-ins start at zero, whatever the seed";
    std::array<uint32_t, LoopbackDesign::kWords> ins{};
    // All ones here would show up in outs[0] if wire-in 0 were looped back over the counter.
    ins[0] = 0xFFFFFFFF;
    ins[1] = 42;
    ins[31] = 0x80000001;
    design.SetWireIns(ins);
    const auto outs = design.WireOuts();
    EXPECT_EQ(outs[0], 0u) << "wire-out 0x20 stays the counter";
    EXPECT_EQ(outs[1], 42u);
    EXPECT_EQ(outs[2], 0u);
    EXPECT_EQ(outs[31], 0x80000001u);
}

TEST_F(DemoDesignTest, TheSecondTriggerIsRaisedOncePerSecondBesideTheLoopedTriggers)
{
    LoopbackDesign design(Demo());
    EXPECT_EQ(design.TakeTriggerOuts()[0], 0u);
    clock.Advance(999);
    EXPECT_EQ(design.TakeTriggerOuts()[0], 0u);
    clock.Advance(1);
    EXPECT_EQ(design.TakeTriggerOuts()[0], 1u);
    EXPECT_EQ(design.TakeTriggerOuts()[0], 0u) << "taken once";
    // Time goes from 1000 to 4500 ms, passing three second marks, yet only bit 0 is set, once.
    clock.Advance(3500);
    EXPECT_EQ(design.TakeTriggerOuts()[0], 1u) << "seconds missed between reads raise it once";
    EXPECT_EQ(design.TakeTriggerOuts()[0], 0u);

    ASSERT_TRUE(design.ActivateTrigger(0x40, 1));
    ASSERT_TRUE(design.ActivateTrigger(0x45, 7));
    const auto outs = design.TakeTriggerOuts();
    // Bit 1 alone: the clock has not moved since the last take, so the second trigger's bit 0
    // stays clear.
    EXPECT_EQ(outs[0], 2u);
    EXPECT_EQ(outs[5], 0x80u);
}

TEST_F(DemoDesignTest, PipesKeepTheirFifo)
{
    LoopbackDesign design(Demo());
    const uint8_t written[] = {1, 2, 3, 4, 5};
    design.WritePipe(0x80, written, sizeof written);
    uint8_t read[8] = {};
    // Asks for three bytes more than were written, to cover the FIFO running empty partway through
    // a read.
    design.ReadPipe(0xA0, read, sizeof read);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 5), std::vector<uint8_t>(written, written + 5));
    EXPECT_EQ(std::vector<uint8_t>(read + 5, read + 8), (std::vector<uint8_t>{0, 0, 0}))
        << "then the counter pattern";
}

} // namespace
