/*
 * Checks two clock chip models by comparing the byte images they encode and the frequencies they
 * compute with values worked out by hand. Settings go in through the setters, the Image helpers
 * turn a model into bytes, and InitFromProgrammingInfo turns bytes back into a model, so errors in
 * either direction show up. The FullyUsed helpers build one rich configuration per chip that the
 * encoding and round-trip tests share. The 22150 image does not carry the reference frequency, so
 * it has to be set before decoding; the 22393 tests decode against the model's initial 48 MHz.
 */
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"

#include <gtest/gtest.h>

namespace
{

zpTPLL22150ProgramInfo Image(const zpCPLL22150& pll)
{
    zpTPLL22150ProgramInfo image{};
    image.fill(0xAA); // every byte must be written, whatever was there before
    pll.GetProgrammingInfo(image);
    return image;
}

zpTPLL22393ProgramInfo Image(const zpCPLL22393& pll)
{
    zpTPLL22393ProgramInfo image{};
    // As above, the filler exposes any byte the encoder leaves untouched.
    image.fill(0xAA);
    pll.GetProgrammingInfo(image);
    return image;
}

// 48 MHz from an oscillator, VCO 48 / 3 * 801, every output on a different tap.
zpCPLL22150 FullyUsed22150()
{
    zpCPLL22150 pll;
    pll.SetReference(48.0, true);
    // Below the 8 pF minimum on purpose: it encodes as code 0 and so reads back as 8.0, not 7.0.
    pll.SetCrystalLoad(7.0);
    EXPECT_TRUE(pll.SetVCOParameters(801, 3));
    pll.SetDiv1(zpCPLL22150::DivSrc_Ref, 10);
    pll.SetDiv2(zpCPLL22150::DivSrc_VCO, 127);
    // The six sources have codes 1 to 6 in this order, three bits per output, so a misplaced field
    // changes the packed bytes.
    const zpCPLL22150::ClockSource sources[] = {zpCPLL22150::ClkSrc_Div1ByN, zpCPLL22150::ClkSrc_Div1By2,
                                                zpCPLL22150::ClkSrc_Div1By3, zpCPLL22150::ClkSrc_Div2ByN,
                                                zpCPLL22150::ClkSrc_Div2By2, zpCPLL22150::ClkSrc_Div2By4};
    for (int output = 0; output < 6; ++output)
    {
        pll.SetOutputSource(output, sources[output]);
        // Outputs 0, 2 and 4 are on, which gives 0x15 in byte 0.
        pll.SetOutputEnable(output, output % 2 == 0);
    }
    return pll;
}

TEST(PLL22150, DefaultModelEncodesTheResetImage)
{
    // Byte 3 is the default crystal load code 149. All outputs are off and on the reference, whose
    // code is 0; the low six bits of byte 9 are set in every image here.
    const zpTPLL22150ProgramInfo expected = {0x00, 0x04, 0x20, 0x95, 0xC0, 0x00,
                                             0x00, 0x00, 0x00, 0x3F, 0x04};
    EXPECT_EQ(Image(zpCPLL22150()), expected);
}

TEST(PLL22150, SettingsGiveImageAndFrequencies)
{
    const zpCPLL22150 pll = FullyUsed22150();
    // Byte 1 is 0x80 for the reference source plus divider 10. P = 801 is stored as 2 * (396 + 4)
    // + 1: 396 is 0x18C, split into the low bits of byte 4 and byte 5, and the odd 1 becomes the
    // top bit of byte 6 beside Q - 2 = 1. Bytes 7 to 9 hold the source codes 001 010 011 100 101
    // 110 followed by six ones.
    const zpTPLL22150ProgramInfo expected = {0x15, 0x8A, 0x28, 0x00, 0xD1, 0x8C,
                                             0x81, 0x29, 0xCB, 0xBF, 0x7F};
    EXPECT_EQ(Image(pll), expected);

    const double vco = 48.0 / 3 * 801;
    EXPECT_DOUBLE_EQ(pll.GetVCOFrequency(), vco);
    // The fixed taps divide the divider's source, not its result: with 48 MHz into divider 1, N =
    // 10 gives 4.8, while the by-2 and by-3 taps give 24 and 16. Disabled outputs report a
    // frequency too.
    const double frequencies[] = {4.8, 24.0, 16.0, vco / 127, vco / 2, vco / 4};
    for (int output = 0; output < 6; ++output)
        EXPECT_DOUBLE_EQ(pll.GetOutputFrequency(output), frequencies[output]) << "output " << output;
}

TEST(PLL22150, VCOParametersSplitIntoChipFields)
{
    zpCPLL22150 pll;
    // P = 400 is 2 * (196 + 4), so byte 5 is 196 = 0xC4 and the odd bit is clear. Q = 40 is stored
    // as 38 = 0x26. Byte 4 is also 0xC4, but there the 4 is the charge pump code. A VCO of 100 MHz
    // follows from the default 10 MHz reference.
    ASSERT_TRUE(pll.SetVCOParameters(400, 40));
    EXPECT_EQ(pll.GetVCOP(), 400);
    EXPECT_EQ(pll.GetVCOQ(), 40);
    EXPECT_DOUBLE_EQ(pll.GetVCOFrequency(), 100.0);
    const zpTPLL22150ProgramInfo image = Image(pll);
    EXPECT_EQ(image[4], 0xC4);
    EXPECT_EQ(image[5], 0xC4);
    EXPECT_EQ(image[6], 0x26);

    const struct
    {
        int p, q;
        // The limits come from the field widths: a ten-bit value from 0 to 1023 gives P from 8 to
        // 2 * 1027 + 1 = 2055, and seven bits give Q from 2 to 129.
        bool accepted;
    } cases[] = {{8, 2, true},     {2055, 129, true}, {7, 2, false},
                 {2056, 2, false}, {8, 1, false},     {8, 130, false}};
    for (const auto& c : cases)
    {
        zpCPLL22150 model;
        EXPECT_EQ(model.SetVCOParameters(c.p, c.q), c.accepted) << c.p << "/" << c.q;
        // A refused pair must leave the earlier parameters alone; 8 is the P of a new model.
        EXPECT_EQ(model.GetVCOP(), c.accepted ? c.p : 8);
    }
}

TEST(PLL22150, ChargePumpFollowsMultiplier)
{
    const struct
    {
        int p;
        // Each pair of neighbours straddles a threshold: the code steps up at P = 45, 480, 640 and
        // 800.
        std::uint8_t pump;
    } cases[] = {{44, 0x00},  {45, 0x04},  {479, 0x04}, {480, 0x08}, {639, 0x08},
                 {640, 0x0C}, {799, 0x0C}, {800, 0x10}, {2055, 0x10}};
    for (const auto& c : cases)
    {
        zpCPLL22150 pll;
        ASSERT_TRUE(pll.SetVCOParameters(c.p, 2));
        // The mask isolates the pump bits, because byte 4 also holds the top two bits of the P
        // field, which are set for P = 2055.
        EXPECT_EQ(Image(pll)[4] & 0x1C, c.pump) << "P " << c.p;
    }
}

TEST(PLL22150, ReferenceDriveAndCrystalLoadCodes)
{
    const struct
    {
        bool external;
        double reference;
        // A crystal gets 0x20 at any frequency. For an oscillator the code rises above 25, 50 and
        // 90 MHz, and each limit itself still belongs to the lower step.
        std::uint8_t drive;
    } drives[] = {{false, 100.0, 0x20}, {true, 100.0, 0x38}, {true, 90.0, 0x30},
                  {true, 50.0, 0x28},   {true, 25.1, 0x28},  {true, 25.0, 0x20}};
    for (const auto& d : drives)
    {
        zpCPLL22150 pll;
        pll.SetReference(d.reference, d.external);
        EXPECT_EQ(Image(pll)[2], d.drive) << d.reference << (d.external ? " external" : " crystal");
    }

    const struct
    {
        double picofarads;
        // One step is 0.09375 pF starting at 8 pF, with fractions dropped: (22 - 8) / 0.09375 =
        // 149.3 gives 149. Loads outside the range are clamped to code 0 or 255 instead of being
        // refused.
        std::uint8_t code;
    } loads[] = {{22.0, 149}, {7.0, 0}, {8.0, 0}, {8.09375, 1}, {31.90625, 255}, {40.0, 255}};
    for (const auto& l : loads)
    {
        zpCPLL22150 pll;
        pll.SetCrystalLoad(l.picofarads);
        EXPECT_EQ(Image(pll)[3], l.code) << l.picofarads << " pF";
    }
}

TEST(PLL22150, OutOfRangeArgumentsChangeNothing)
{
    zpCPLL22150 pll;
    // Dividers run from 4 to 127, so 3 and 128 are just outside. The source passed with a bad
    // divider must be dropped as well, which is why both getters are checked.
    pll.SetDiv1(zpCPLL22150::DivSrc_Ref, 3);
    pll.SetDiv2(zpCPLL22150::DivSrc_Ref, 128);
    EXPECT_EQ(pll.GetDiv1Divider(), 4);
    EXPECT_EQ(pll.GetDiv1Source(), zpCPLL22150::DivSrc_VCO);
    EXPECT_EQ(pll.GetDiv2Divider(), 4);
    EXPECT_EQ(pll.GetDiv2Source(), zpCPLL22150::DivSrc_VCO);

    pll.SetOutputEnable(6, true);
    pll.SetOutputEnable(-1, true);
    pll.SetOutputSource(6, zpCPLL22150::ClkSrc_Div2By4);
    // Comparing whole images also catches a bad index that lands in another output's bits.
    EXPECT_EQ(Image(pll), Image(zpCPLL22150()));
    EXPECT_FALSE(pll.IsOutputEnabled(6));
    EXPECT_EQ(pll.GetOutputSource(6), zpCPLL22150::ClkSrc_Ref);
    EXPECT_EQ(pll.GetOutputFrequency(6), 0.0);

    // Code 7 fits the three-bit field but is none of the sources used above; such an output
    // reports 0.
    pll.SetOutputSource(0, static_cast<zpCPLL22150::ClockSource>(7));
    EXPECT_EQ(pll.GetOutputFrequency(0), 0.0);
}

TEST(PLL22150, ImageRoundTrips)
{
    // Images as the chip holds them; byte 2 is canonical for the reference each is decoded with.
    const struct
    {
        double reference;
        zpTPLL22150ProgramInfo image;
    } cases[] = {
        {10.0, {0x00, 0x04, 0x20, 0x95, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x04}},
        {48.0, {0x15, 0x8A, 0x28, 0x00, 0xD1, 0x8C, 0x81, 0x29, 0xCB, 0xBF, 0x7F}},
        {100.0, {0x3F, 0xFF, 0x38, 0xFF, 0xD3, 0xFF, 0xFF, 0xDB, 0x6D, 0xBF, 0x84}},
        {60.0, {0x2A, 0x7F, 0x30, 0x40, 0xC0, 0x10, 0x05, 0x00, 0x40, 0x3F, 0x8C}},
    };
    for (const auto& c : cases)
    {
        zpCPLL22150 pll;
        // The reference is needed first because byte 2 is computed from it when encoding again.
        // The oscillator flag passed here is false throughout; decoding replaces it with what byte
        // 2 says, so the 48, 60 and 100 MHz cases come back as external.
        pll.SetReference(c.reference, false);
        pll.InitFromProgrammingInfo(c.image);
        EXPECT_DOUBLE_EQ(pll.GetReference(), c.reference);
        EXPECT_EQ(Image(pll), c.image) << "reference " << c.reference;

        zpCPLL22150 again;
        again.SetReference(c.reference, false);
        again.InitFromProgrammingInfo(Image(pll));
        EXPECT_EQ(again.GetVCOP(), pll.GetVCOP());
        EXPECT_EQ(again.GetVCOQ(), pll.GetVCOQ());
        EXPECT_EQ(again.IsExternalOscillatorEnabled(), pll.IsExternalOscillatorEnabled());
        EXPECT_DOUBLE_EQ(again.GetCrystalLoad(), pll.GetCrystalLoad());
    }
}

TEST(PLL22150, SettingsRoundTripThroughImage)
{
    const zpCPLL22150 original = FullyUsed22150();
    zpCPLL22150 decoded;
    // Passing false makes sure that the oscillator flag checked below comes from the image.
    decoded.SetReference(48.0, false);
    decoded.InitFromProgrammingInfo(Image(original));

    EXPECT_TRUE(decoded.IsExternalOscillatorEnabled());
    EXPECT_EQ(decoded.GetVCOP(), 801);
    EXPECT_EQ(decoded.GetVCOQ(), 3);
    EXPECT_EQ(decoded.GetDiv1Source(), zpCPLL22150::DivSrc_Ref);
    EXPECT_EQ(decoded.GetDiv1Divider(), 10);
    EXPECT_EQ(decoded.GetDiv2Source(), zpCPLL22150::DivSrc_VCO);
    EXPECT_EQ(decoded.GetDiv2Divider(), 127);
    EXPECT_DOUBLE_EQ(decoded.GetCrystalLoad(), 8.0);
    for (int output = 0; output < 6; ++output)
    {
        EXPECT_EQ(decoded.GetOutputSource(output), original.GetOutputSource(output));
        EXPECT_EQ(decoded.IsOutputEnabled(output), original.IsOutputEnabled(output));
        EXPECT_DOUBLE_EQ(decoded.GetOutputFrequency(output), original.GetOutputFrequency(output));
    }
}

// At 25 MHz or less an oscillator encodes the same drive code 0x20 as a crystal, so the image
// cannot tell them apart and decoding settles on the crystal, even over a flag that was set
// before.
TEST(PLL22150, SlowExternalOscillatorReadsBackAsCrystal)
{
    zpCPLL22150 pll;
    pll.SetReference(20.0, true);
    zpCPLL22150 decoded;
    decoded.SetReference(20.0, true);
    decoded.InitFromProgrammingInfo(Image(pll));
    EXPECT_FALSE(decoded.IsExternalOscillatorEnabled());
}

// Three PLLs in use, one of them disabled, and every kind of output source.
zpCPLL22393 FullyUsed22393()
{
    zpCPLL22393 pll;
    pll.SetReference(48.0);
    EXPECT_TRUE(pll.SetCrystalLoad(30.0));
    EXPECT_TRUE(pll.SetPLLParameters(0, 400, 48));
    EXPECT_TRUE(pll.SetPLLParameters(1, 1001, 100));
    EXPECT_TRUE(pll.SetPLLParameters(2, 1700, 2, false));
    EXPECT_TRUE(pll.SetOutputSource(0, zpCPLL22393::ClkSrc_PLL0_180));
    // No SetOutputEnable call is needed: giving an output a nonzero divider is enough to turn it
    // on.
    EXPECT_TRUE(pll.SetOutputDivider(0, 4));
    EXPECT_TRUE(pll.SetOutputSource(1, zpCPLL22393::ClkSrc_PLL1_0));
    EXPECT_TRUE(pll.SetOutputDivider(1, 10));
    EXPECT_TRUE(pll.SetOutputSource(2, zpCPLL22393::ClkSrc_Ref));
    EXPECT_TRUE(pll.SetOutputDivider(2, 1));
    EXPECT_TRUE(pll.SetOutputSource(3, zpCPLL22393::ClkSrc_PLL1_180));
    EXPECT_TRUE(pll.SetOutputDivider(3, 127));
    EXPECT_TRUE(pll.SetOutputDivider(4, 3));
    return pll;
}

// The expected bytes for FullyUsed22393. Bytes 0 to 5 are dividers with the 180 degree phase in
// the top bit (0x84 is divider 4, inverted), and byte 6 holds two source bits per output. PLL 1
// follows in bytes 9 to 11: 1001 is 2 * (497 + 3) + 1 and 497 is 0x1F1, giving 0xF1 and the low
// bits of 0x5D. Disabled PLL 2 keeps its P and Q, but byte 14 has neither enable bit nor loop
// filter code.
zpTPLL22393ProgramInfo FullyUsed22393Image()
{
    zpTPLL22393ProgramInfo image = {0x84, 0x84, 0x0A, 0x0A, 0x01, 0xFF, 0x89, 0x53, 0x00,
                                    0x62, 0xF1, 0x5D, 0x00, 0x4F, 0x03, 0x39, 0x2E, 0xC5};
    // PLL 0 takes three bytes, Q - 2 = 0x2E, P field 0xC5 and flags 0x48, and the image repeats
    // them eight times from byte 16 to byte 39. The loop starts at a flags byte, so the last flags
    // byte is set on its own.
    for (std::size_t at = 18; at < 39; at += 3)
    {
        image[at] = 0x48;
        image[at + 1] = 0x2E;
        image[at + 2] = 0xC5;
    }
    image[39] = 0x48;
    return image;
}

TEST(PLL22393, DefaultModelEncodesAllOutputsOff)
{
    zpTPLL22393ProgramInfo expected{};
    expected[6] = 0x55; // every output on PLL 0
    expected[7] = 0x50;
    // Crystal load code 0, meaning 16 pF, together with range 1 for 48 MHz.
    expected[15] = 0x01;
    EXPECT_EQ(Image(zpCPLL22393()), expected);
}

TEST(PLL22393, SettingsGiveImageAndFrequencies)
{
    const zpCPLL22393 pll = FullyUsed22393();
    EXPECT_EQ(Image(pll), FullyUsed22393Image());

    EXPECT_DOUBLE_EQ(pll.GetPLLFrequency(0), 400.0);
    EXPECT_DOUBLE_EQ(pll.GetPLLFrequency(1), 48.0 / 100 * 1001);
    // PLL 2 is disabled yet still reports the frequency that its parameters would give.
    EXPECT_DOUBLE_EQ(pll.GetPLLFrequency(2), 48.0 / 2 * 1700);
    EXPECT_FALSE(pll.IsPLLEnabled(2));
    const double frequencies[] = {100.0, 48.0 / 100 * 1001 / 10, 48.0, 48.0 / 100 * 1001 / 127, 400.0 / 3};
    for (int output = 0; output < 5; ++output)
        EXPECT_DOUBLE_EQ(pll.GetOutputFrequency(output), frequencies[output]) << "output " << output;
    EXPECT_DOUBLE_EQ(pll.GetCrystalLoad(), 30.0);
}

TEST(PLL22393, LoopFilterFollowsMultiplier)
{
    const struct
    {
        int p;
        // The code steps up at P = 232, 627, 835, 1044 and 1601, and it goes straight from 4 to 6.
        int loopFilter;
    } cases[] = {{231, 0},  {232, 1},  {626, 1},  {627, 2},  {834, 2}, {835, 3},
                 {1043, 3}, {1044, 4}, {1600, 4}, {1601, 6}, {2053, 6}};
    for (const auto& c : cases)
    {
        zpCPLL22393 pll;
        // Sets a code by hand first, to show that SetPLLParameters replaces it with the one that
        // suits P.
        ASSERT_TRUE(pll.SetPLLLF(1, 6));
        ASSERT_TRUE(pll.SetPLLParameters(1, c.p, 2));
        EXPECT_EQ((Image(pll)[11] >> 3) & 0x7, c.loopFilter) << "P " << c.p;
        EXPECT_EQ(pll.GetPLLP(1), c.p);
    }
}

TEST(PLL22393, ReferenceSelectsItsRange)
{
    const struct
    {
        double reference;
        int range;
    } cases[] = {{10.0, 0}, {25.0, 0}, {25.01, 1}, {50.0, 1}, {90.0, 2}, {166.0, 3}, {200.0, 1}};
    for (const auto& c : cases)
    {
        zpCPLL22393 pll; // starts at 48 MHz, range 1, which a reference above 166 MHz keeps
        pll.SetReference(c.reference);
        EXPECT_EQ(Image(pll)[15] & 0x3, c.range) << c.reference;
    }
}

TEST(PLL22393, RefusedArguments)
{
    zpCPLL22393 pll;
    EXPECT_FALSE(pll.SetPLLParameters(3, 100, 2));
    // P runs from 6 to 2053 and Q from 2 to 257, the reach of a ten-bit field plus odd bit and of
    // an eight-bit field.
    EXPECT_FALSE(pll.SetPLLParameters(0, 5, 2));
    EXPECT_FALSE(pll.SetPLLParameters(0, 2054, 2));
    EXPECT_FALSE(pll.SetPLLParameters(0, 100, 1));
    EXPECT_FALSE(pll.SetPLLParameters(0, 100, 258));
    EXPECT_TRUE(pll.SetPLLParameters(0, 2053, 257));
    EXPECT_FALSE(pll.SetPLLLF(0, 8));
    EXPECT_FALSE(pll.SetPLLLF(-1, 0));
    // Loads from 16 up to but not including 80 pF are accepted, and the fraction is dropped, so
    // 79.9 reads back as 79.
    EXPECT_FALSE(pll.SetCrystalLoad(15.0));
    EXPECT_FALSE(pll.SetCrystalLoad(80.0));
    EXPECT_TRUE(pll.SetCrystalLoad(79.9));
    EXPECT_DOUBLE_EQ(pll.GetCrystalLoad(), 79.0);
    // Output 4 is tied to PLL 0, so its source cannot be switched to PLL 1.
    EXPECT_FALSE(pll.SetOutputSource(4, zpCPLL22393::ClkSrc_PLL1_0));
    EXPECT_FALSE(pll.SetOutputSource(0, static_cast<zpCPLL22393::ClockSource>(8)));
    EXPECT_FALSE(pll.SetOutputDivider(4, 5));
    // Seven bits hold the divider, since the eighth is the phase.
    EXPECT_FALSE(pll.SetOutputDivider(0, 128));
    EXPECT_FALSE(pll.SetOutputDivider(5, 1));
    EXPECT_EQ(pll.GetOutputDivider(4), 2);
    EXPECT_EQ(pll.GetPLLP(3), 0);
    EXPECT_EQ(pll.GetPLLQ(3), 0);
    EXPECT_EQ(pll.GetPLLFrequency(3), 0.0);
    EXPECT_EQ(pll.GetOutputFrequency(5), 0.0);

    ASSERT_TRUE(pll.SetOutputDivider(4, 3));
    EXPECT_EQ(Image(pll)[7], 0x53);
    // A divider of 0 is valid and means that the output is off.
    ASSERT_TRUE(pll.SetOutputDivider(1, 0));
    EXPECT_FALSE(pll.IsOutputEnabled(1));
    EXPECT_EQ(pll.GetOutputFrequency(1), 0.0);
}

TEST(PLL22393, DisablingAPLLDisablesItsOutputs)
{
    zpCPLL22393 pll;
    const zpCPLL22393::ClockSource sources[] = {zpCPLL22393::ClkSrc_PLL1_0, zpCPLL22393::ClkSrc_PLL1_180,
                                                zpCPLL22393::ClkSrc_PLL0_0, zpCPLL22393::ClkSrc_Ref};
    for (int output = 0; output < 4; ++output)
    {
        ASSERT_TRUE(pll.SetOutputSource(output, sources[output]));
        pll.SetOutputEnable(output, true);
    }
    pll.SetOutputEnable(4, true);
    // Outputs 0 and 1 run from the two phases of PLL 1 and go off with it; those on PLL 0 or the
    // reference must stay on.
    ASSERT_TRUE(pll.SetPLLParameters(1, 100, 2, false));
    const bool enabled[] = {false, false, true, true, true};
    for (int output = 0; output < 5; ++output)
        EXPECT_EQ(pll.IsOutputEnabled(output), enabled[output]) << "output " << output;
}

TEST(PLL22393, ImageRoundTrips)
{
    // A hand-made image with values the setters would not choose. PLL 1 has P = 2053 with loop
    // filter code 7, where SetPLLParameters gives 6, and byte 15 holds range 2 although the
    // reference is 48 MHz. Decoding has to keep both as found instead of deriving them again.
    zpTPLL22393ProgramInfo sparse{};
    sparse[0] = sparse[1] = 0x05;
    sparse[6] = 0x03;
    sparse[7] = 0x51;
    sparse[9] = 0xFF;
    sparse[10] = 0xFF;
    sparse[11] = 0x7F;
    sparse[15] = 0xFE;
    for (std::size_t at = 18; at < 39; at += 3)
        sparse[at] = 0x00;
    const zpTPLL22393ProgramInfo cases[] = {Image(zpCPLL22393()), FullyUsed22393Image(), sparse};
    for (const auto& image : cases)
    {
        zpCPLL22393 pll;
        pll.InitFromProgrammingInfo(image);
        EXPECT_DOUBLE_EQ(pll.GetReference(), 48.0);
        EXPECT_EQ(Image(pll), image);
    }

    zpCPLL22393 decoded;
    decoded.InitFromProgrammingInfo(FullyUsed22393Image());
    const zpCPLL22393 original = FullyUsed22393();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(decoded.GetPLLP(k), original.GetPLLP(k));
        EXPECT_EQ(decoded.GetPLLQ(k), original.GetPLLQ(k));
        EXPECT_EQ(decoded.IsPLLEnabled(k), original.IsPLLEnabled(k));
    }
    for (int output = 0; output < 5; ++output)
    {
        EXPECT_EQ(decoded.GetOutputSource(output), original.GetOutputSource(output));
        EXPECT_EQ(decoded.GetOutputDivider(output), original.GetOutputDivider(output));
        EXPECT_DOUBLE_EQ(decoded.GetOutputFrequency(output), original.GetOutputFrequency(output));
    }
    EXPECT_DOUBLE_EQ(decoded.GetCrystalLoad(), 30.0);
}

} // namespace
