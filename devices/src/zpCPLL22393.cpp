/*
 * Holds the settings of a PLL clock chip and converts them to and from its programming image. The
 * setters check their arguments and keep each value in register form (Q less 2, P split into a
 * parity bit and PB), so writing an image is mostly packing bits and reading one is unpacking
 * them. Frequencies are worked out on request from the reference, which the image does not hold:
 * after loading an image they still use whatever SetReference last stored. A setter that returns
 * false has changed nothing.
 */
#include "zpCPLL22393.h"

#include <cmath>

namespace
{
// The limits follow from the register widths. PB is half of P less 3, in ten bits, so P runs from
// 6 to 1 + 2 * (1023 + 3) = 2053. Q is stored less 2 in one byte, so it runs from 2 to 257.
constexpr int MIN_P = 6;
constexpr int MAX_P = 2053;
constexpr int MIN_Q = 2;
constexpr int MAX_Q = 257;
constexpr int MAX_LOOP_FILTER = 7;
constexpr int MAX_CRYSTAL_LOAD = 63;
constexpr int MAX_DIVIDER = 127;
constexpr int MAX_SOURCE = 7;
constexpr int LAST_OUTPUT = 4;

// Bit 7 of an output byte carries the phase of the source, which leaves seven bits for the
// divider.
constexpr std::uint8_t DIVIDER_MASK = 0x7F;
constexpr std::uint8_t OUTPUT4_MARKER = 0x50;

// Bytes of PLL 0's settings after its first copy: seven repeats of (control, Q, PB), then the control.
constexpr std::size_t PLL0_REPEAT_START = 18;
constexpr int PLL0_REPEATS = 7;

// Output 4 has a divider of only 2, 3 or 4, stored as a two-bit code.
std::uint8_t Output4DividerCode(std::uint32_t divider)
{
    // Any other divider gets code 0, which Output4Divider turns back into 0, meaning off.
    switch (divider)
    {
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 1;
    default:
        return 0;
    }
}

std::uint32_t Output4Divider(std::uint8_t code)
{
    // Inverse of Output4DividerCode, indexed by the code: code 1 is divider 4. The mask drops the
    // marker bits that share the byte.
    static constexpr std::uint32_t dividers[4] = {0, 4, 2, 3};
    return dividers[code & 0x3];
}

// The loop filter follows the multiplier; above the last step the caller's choice stands.
bool LoopFilterFor(int p, std::uint32_t& code)
{
    // Exclusive upper bounds: P = 231 gives step 0, P = 232 gives step 1, and from 1601 on the
    // code is left untouched.
    static constexpr int limits[] = {232, 627, 835, 1044, 1601};
    for (std::uint32_t step = 0; step < std::size(limits); ++step)
    {
        if (p < limits[step])
        {
            code = step;
            return true;
        }
    }
    return false;
}

int PLLOfSource(int source)
{
    // Two neighbouring sources, one per phase, share a PLL: 4 and 5 both give (source - 2) / 2 =
    // 1. A source outside the PLL range gives -1.
    return source >= zpCPLL22393::ClkSrc_PLL0_0 && source <= zpCPLL22393::ClkSrc_PLL2_180 ? (source - 2) / 2
                                                                                          : -1;
}
} // namespace

zpCPLL22393::zpCPLL22393()
{
    // Output 4 relies on this value, because SetOutputSource refuses to change it.
    m_outputSource.fill(ClkSrc_PLL0_0);
    m_outputEnable.fill(false);
}

void zpCPLL22393::SetReference(double mhz)
{
    m_reference = mhz;
    // The bounds are inclusive: 25.0 gives range 0 and 25.1 gives range 1. The range code goes
    // into the image, while m_reference serves only the frequency calculations.
    if (mhz <= 25.0)
        m_referenceRange = 0;
    else if (mhz <= 50.0)
        m_referenceRange = 1;
    else if (mhz <= 90.0)
        m_referenceRange = 2;
    else if (mhz <= 166.0)
        m_referenceRange = 3;
}

bool zpCPLL22393::SetCrystalLoad(double picofarads)
{
    // The fraction is dropped, so 20.9 pF becomes code 4. The negated test below also turns away
    // NaN, for which both comparisons are false.
    const double code = std::trunc(picofarads - 16.0);
    if (!(code >= 0.0 && code <= MAX_CRYSTAL_LOAD))
        return false;
    m_crystalLoad = static_cast<std::uint32_t>(code);
    return true;
}

int zpCPLL22393::GetPLLP(int pll) const
{
    return IsPLLIndex(pll) ? static_cast<int>(m_pll[pll].p) : 0;
}

int zpCPLL22393::GetPLLQ(int pll) const
{
    return IsPLLIndex(pll) ? static_cast<int>(m_pll[pll].q + 2) : 0;
}

bool zpCPLL22393::IsPLLEnabled(int pll) const
{
    return IsPLLIndex(pll) && m_pll[pll].enable;
}

double zpCPLL22393::GetPLLFrequency(int pll) const
{
    if (!IsPLLIndex(pll))
        return 0.0;
    // The stored Q is raised by 2 again, so the divisor cannot be zero. A 48 MHz reference with Q
    // = 48 and P = 400 gives 400 MHz, whether or not the PLL is enabled.
    return m_reference / static_cast<double>(m_pll[pll].q + 2) * static_cast<double>(m_pll[pll].p);
}

bool zpCPLL22393::SetPLLParameters(int pll, int p, int q, bool enable)
{
    if (!IsPLLIndex(pll) || q < MIN_Q || q > MAX_Q || p < MIN_P || p > MAX_P)
        return false;
    PLL& settings = m_pll[pll];
    settings.q = static_cast<std::uint32_t>(q - 2);
    // For P = 1001, p0 is 1, half is 500 and pb is 497; DecodePLL gets P back as 1 + 6 + 2 * 497.
    settings.p0 = static_cast<std::uint32_t>(p % 2);
    const std::uint32_t half = (static_cast<std::uint32_t>(p) - settings.p0) / 2;
    settings.pb = half - 3;
    settings.p = settings.p0 + 2 * half;
    // Below 1601 this replaces a loop filter chosen earlier, so SetPLLLF has to be called after
    // this method to have a lasting effect.
    LoopFilterFor(p, settings.loopFilter);
    settings.enable = enable;
    // Outputs fed by a PLL that is switched off go off with it. Enabling the PLL again does not
    // bring them back.
    if (!enable)
    {
        for (int output = 0; output < OUTPUT_COUNT; ++output)
            if (PLLOfSource(m_outputSource[output]) == pll)
                m_outputEnable[output] = false;
    }
    return true;
}

bool zpCPLL22393::SetPLLLF(int pll, int code)
{
    if (!IsPLLIndex(pll) || code < 0 || code > MAX_LOOP_FILTER)
        return false;
    m_pll[pll].loopFilter = static_cast<std::uint32_t>(code);
    return true;
}

zpCPLL22393::ClockSource zpCPLL22393::GetOutputSource(int output) const
{
    return IsOutputIndex(output) ? m_outputSource[output] : ClkSrc_Ref;
}

int zpCPLL22393::GetOutputDivider(int output) const
{
    return IsOutputIndex(output) ? static_cast<int>(m_outputDivider[output]) : 0;
}

bool zpCPLL22393::IsOutputEnabled(int output) const
{
    return IsOutputIndex(output) && m_outputEnable[output];
}

bool zpCPLL22393::SetOutputSource(int output, ClockSource source)
{
    // Output 4 is wired to PLL 0; a source needs three bits in the image.
    if (output < 0 || output >= LAST_OUTPUT || source < 0 || source > MAX_SOURCE)
        return false;
    m_outputSource[output] = source;
    return true;
}

bool zpCPLL22393::SetOutputDivider(int output, int divider)
{
    if (!IsOutputIndex(output) || divider < 0 || divider > MAX_DIVIDER)
        return false;
    // Zero is refused here as well, so this method cannot switch output 4 off as it can the
    // others.
    if (output == LAST_OUTPUT && divider != 2 && divider != 3 && divider != 4)
        return false;
    m_outputDivider[output] = static_cast<std::uint32_t>(divider);
    // Setting a divider also switches the output: on for a nonzero value, off for 0, overriding an
    // earlier SetOutputEnable.
    m_outputEnable[output] = divider != 0;
    return true;
}

void zpCPLL22393::SetOutputEnable(int output, bool enable)
{
    if (IsOutputIndex(output))
        m_outputEnable[output] = enable;
}

double zpCPLL22393::GetOutputFrequency(int output) const
{
    if (!IsOutputIndex(output) || !m_outputEnable[output] || m_outputDivider[output] < 1)
        return 0.0;
    const int pll = PLLOfSource(m_outputSource[output]);
    // A source without a PLL counts as the reference. The phase has no influence on the frequency.
    const double source = pll >= 0 ? GetPLLFrequency(pll) : m_reference;
    return source / static_cast<double>(m_outputDivider[output]);
}

std::uint8_t zpCPLL22393::ControlByte(int pll) const
{
    const PLL& settings = m_pll[pll];
    // Bit 6 is the enable flag, bits 5 to 3 the loop filter, bit 2 the parity of P and bits 1 to 0
    // the top of PB. An enabled PLL with P = 1001 and loop filter 3 gives 0x5D, with 0xF1 as the
    // low byte of PB.
    return static_cast<std::uint8_t>((settings.enable ? 0x40 : 0) | ((settings.loopFilter & 0x7) << 3) |
                                     ((settings.p0 & 1) << 2) | ((settings.pb >> 8) & 0x3));
}

std::uint32_t zpCPLL22393::EncodedSource(int output) const
{
    return static_cast<std::uint32_t>(m_outputSource[output]) & 0x7;
}

// Phase bit of the source and the divider, which is 0 (off) for a disabled output.
std::uint8_t zpCPLL22393::OutputByte(int output) const
{
    const std::uint32_t divider = m_outputEnable[output] ? (m_outputDivider[output] & DIVIDER_MASK) : 0;
    return static_cast<std::uint8_t>(((EncodedSource(output) & 1) << 7) | divider);
}

void zpCPLL22393::GetProgrammingInfo(zpTPLL22393ProgramInfo& image) const
{
    image[0] = image[1] = OutputByte(0);
    image[2] = image[3] = OutputByte(1);
    image[4] = OutputByte(2);
    image[5] = OutputByte(3);
    std::uint8_t sourceSelect = 0;
    // The phase bit is already in the output byte; the other two source bits are gathered here,
    // output 0 lowest. Source 5 on output 1 adds 2 << 2 = 8.
    for (int output = 0; output < LAST_OUTPUT; ++output)
        sourceSelect |= static_cast<std::uint8_t>(((EncodedSource(output) >> 1) & 0x3) << (2 * output));
    image[6] = sourceSelect;
    image[7] = static_cast<std::uint8_t>(
        OUTPUT4_MARKER |
        (m_outputEnable[LAST_OUTPUT] ? Output4DividerCode(m_outputDivider[LAST_OUTPUT]) : 0));
    image[8] = 0;

    for (int pll = 1; pll < PLL_COUNT; ++pll)
    {
        // PLL 1 starts at byte 9 and PLL 2 at byte 12, each as Q, PB, control.
        const std::size_t at = 9 + 3 * static_cast<std::size_t>(pll - 1);
        image[at] = static_cast<std::uint8_t>(m_pll[pll].q & 0xFF);
        image[at + 1] = static_cast<std::uint8_t>(m_pll[pll].pb & 0xFF);
        image[at + 2] = ControlByte(pll);
    }

    image[15] = static_cast<std::uint8_t>(((m_crystalLoad & 0x3F) << 2) | (m_referenceRange & 0x3));

    const std::uint8_t q0 = static_cast<std::uint8_t>(m_pll[0].q & 0xFF);
    const std::uint8_t pb0 = static_cast<std::uint8_t>(m_pll[0].pb & 0xFF);
    const std::uint8_t control0 = ControlByte(0);
    image[16] = q0;
    image[17] = pb0;
    for (int repeat = 0; repeat < PLL0_REPEATS; ++repeat)
    {
        const std::size_t at = PLL0_REPEAT_START + 3 * static_cast<std::size_t>(repeat);
        image[at] = control0;
        image[at + 1] = q0;
        image[at + 2] = pb0;
    }
    image[39] = control0;
}

// Inverse of the packing in ControlByte. The index is not checked, so callers must pass a valid
// one.
void zpCPLL22393::DecodePLL(int pll, std::uint8_t q, std::uint8_t pbLow, std::uint8_t control)
{
    PLL& settings = m_pll[pll];
    settings.q = q;
    settings.pb = (static_cast<std::uint32_t>(control & 0x3) << 8) | pbLow;
    settings.p0 = (control >> 2) & 1;
    settings.loopFilter = (control >> 3) & 0x7;
    settings.enable = (control & 0x40) != 0;
    settings.p = settings.p0 + 6 + 2 * settings.pb;
}

void zpCPLL22393::InitFromProgrammingInfo(const zpTPLL22393ProgramInfo& image)
{
    // Outputs 0 and 1 are stored twice in the image; only the first copy is read.
    static constexpr std::size_t outputBytes[LAST_OUTPUT] = {0, 2, 4, 5};
    for (int output = 0; output < LAST_OUTPUT; ++output)
    {
        const std::uint8_t byte = image[outputBytes[output]];
        m_outputDivider[output] = byte & DIVIDER_MASK;
        // A disabled output was written with divider 0, so its former divider does not survive a
        // round trip through the image.
        m_outputEnable[output] = m_outputDivider[output] != 0;
        const int select = (image[6] >> (2 * output)) & 0x3;
        m_outputSource[output] = static_cast<ClockSource>(select * 2 + (byte >> 7));
    }
    m_outputDivider[LAST_OUTPUT] = Output4Divider(image[7]);
    m_outputEnable[LAST_OUTPUT] = m_outputDivider[LAST_OUTPUT] != 0;
    m_outputSource[LAST_OUTPUT] = ClkSrc_PLL0_0;

    // Only the first copy of PLL 0's settings is read; the repeats after it are ignored.
    DecodePLL(0, image[16], image[17], image[18]);
    DecodePLL(1, image[9], image[10], image[11]);
    DecodePLL(2, image[12], image[13], image[14]);

    m_crystalLoad = image[15] >> 2;
    m_referenceRange = image[15] & 0x3;
}
