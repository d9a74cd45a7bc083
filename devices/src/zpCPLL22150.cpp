/*
 * Models the settings of a PLL clock chip and converts them to and from its programming bytes. The
 * VCO runs at reference / Q * P, and each output takes the reference or one of two dividers, which
 * are themselves fed by the VCO or the reference. Setters ignore or refuse values out of range, so
 * what they store fits the fields GetProgrammingInfo packs. InitFromProgrammingInfo reverses the
 * packing, but the image holds no reference frequency, so SetReference must supply it.
 */
#include "zpCPLL22150.h"

#include <cmath>

namespace
{
// P is sent as 2 * (PB + 4) + P0, with ten bits for PB and one for P0: from 2 * 4 = 8 to 2 * 1027
// + 1 = 2055.
constexpr int MIN_P = 8;
constexpr int MAX_P = 2055;
// Q is sent less 2 in seven bits, so 0 to 127 stands for 2 to 129.
constexpr int MIN_Q = 2;
constexpr int MAX_Q = 129;
constexpr int MIN_DIVIDER = 4;
constexpr int MAX_DIVIDER = 127;

// The crystal load code counts steps of 0.09375 pF above the chip's fixed 2 pF + 6 pF.
constexpr double CRYSTAL_LOAD_OFFSET = 2.0 + 6.0;
constexpr double CRYSTAL_LOAD_STEP = 0.09375;

constexpr std::uint8_t REFERENCE_DIVIDER_BIT = 0x80;
constexpr std::uint8_t DIVIDER_MASK = 0x7F;
constexpr std::uint8_t OSCILLATOR_DRIVE_BITS = 0x18;

// Divider 4 gives 0x04 when fed by the VCO and 0x84 when fed by the reference.
std::uint8_t DividerByte(zpCPLL22150::DividerSource source, std::uint32_t n)
{
    const std::uint8_t sourceBit = source == zpCPLL22150::DivSrc_Ref ? REFERENCE_DIVIDER_BIT : 0;
    return static_cast<std::uint8_t>(sourceBit | (n & DIVIDER_MASK));
}

zpCPLL22150::DividerSource DividerSourceOf(std::uint8_t byte)
{
    return (byte & REFERENCE_DIVIDER_BIT) ? zpCPLL22150::DivSrc_Ref : zpCPLL22150::DivSrc_VCO;
}

// Output n's 3-bit source field sits at bits 23-21 for output 0 and three bits lower for each next one.
int SourceShift(int output)
{
    // Output 5 comes out at bit 6, which leaves the low six bits outside its field.
    return 21 - 3 * output;
}
} // namespace

zpCPLL22150::zpCPLL22150()
{
    m_outputSource.fill(ClkSrc_Ref);
    m_outputEnable.fill(false);
}

zpCPLL22150::ClockSource zpCPLL22150::GetOutputSource(int output) const
{
    // A bad index gives the same answer as an output that runs from the reference.
    return IsOutputIndex(output) ? m_outputSource[output] : ClkSrc_Ref;
}

bool zpCPLL22150::IsOutputEnabled(int output) const
{
    return IsOutputIndex(output) && m_outputEnable[output];
}

double zpCPLL22150::GetVCOFrequency() const
{
    // m_q holds Q less 2, so the divisor is never zero. With a 48 MHz reference, P 400 and Q 48,
    // this is 48 / 48 * 400 = 400 MHz.
    return m_reference / static_cast<double>(m_q + 2) * static_cast<double>(m_p);
}

double zpCPLL22150::DividerInput(DividerSource source) const
{
    return source == DivSrc_VCO ? GetVCOFrequency() : m_reference;
}

double zpCPLL22150::GetOutputFrequency(int output) const
{
    if (!IsOutputIndex(output))
        return 0.0;
    switch (m_outputSource[output])
    {
    case ClkSrc_Ref:
        return m_reference;
    case ClkSrc_Div1ByN:
        return DividerInput(m_div1Source) / static_cast<double>(m_div1N);
    case ClkSrc_Div1By2:
        return DividerInput(m_div1Source) / 2.0;
    case ClkSrc_Div1By3:
        return DividerInput(m_div1Source) / 3.0;
    case ClkSrc_Div2ByN:
        return DividerInput(m_div2Source) / static_cast<double>(m_div2N);
    case ClkSrc_Div2By2:
        return DividerInput(m_div2Source) / 2.0;
    case ClkSrc_Div2By4:
        return DividerInput(m_div2Source) / 4.0;
    }
    // Reached by a source read from an image: three bits have eight values and the cases cover
    // seven.
    return 0.0;
}

void zpCPLL22150::SetReference(double mhz, bool externalOscillator)
{
    m_reference = mhz;
    m_externalOscillator = externalOscillator;
}

void zpCPLL22150::SetCrystalLoad(double picofarads)
{
    m_crystalLoad = picofarads;
}

void zpCPLL22150::SetOutputEnable(int output, bool enable)
{
    if (IsOutputIndex(output))
        m_outputEnable[output] = enable;
}

void zpCPLL22150::SetOutputSource(int output, ClockSource source)
{
    if (IsOutputIndex(output))
        m_outputSource[output] = source;
}

void zpCPLL22150::SetDiv1(DividerSource source, int n)
{
    // A bad divider leaves both source and count as they were, and the caller is not told.
    if (n < MIN_DIVIDER || n > MAX_DIVIDER)
        return;
    m_div1Source = source;
    m_div1N = static_cast<std::uint32_t>(n);
}

void zpCPLL22150::SetDiv2(DividerSource source, int n)
{
    if (n < MIN_DIVIDER || n > MAX_DIVIDER)
        return;
    m_div2Source = source;
    m_div2N = static_cast<std::uint32_t>(n);
}

bool zpCPLL22150::SetVCOParameters(int p, int q)
{
    // Checked before anything is stored, so a refused pair leaves the old one whole.
    if (p < MIN_P || p > MAX_P || q < MIN_Q || q > MAX_Q)
        return false;
    m_q = static_cast<std::uint32_t>(q - 2);
    m_p0 = static_cast<std::uint32_t>(p % 2);
    // P 401 gives P0 1 and PB 400 / 2 - 4 = 196; back again, 1 + 2 * 196 + 8 = 401.
    m_pb = (static_cast<std::uint32_t>(p) - m_p0) / 2 - 4;
    m_p = static_cast<std::uint32_t>(p);
    return true;
}

std::uint8_t zpCPLL22150::ReferenceDriveCode() const
{
    if (!m_externalOscillator)
        return 0x20;
    // The limits belong to the lower step: exactly 50 MHz gives 0x28.
    if (m_reference > 90.0)
        return 0x38;
    if (m_reference > 50.0)
        return 0x30;
    if (m_reference > 25.0)
        return 0x28;
    return 0x20;
}

std::uint8_t zpCPLL22150::CrystalLoadCode() const
{
    // Truncated, so the load set is at most the one asked for: 12 pF gives 4 / 0.09375 = 42.67,
    // code 42, which reads back as 11.9375 pF.
    const double code = std::trunc((m_crystalLoad - CRYSTAL_LOAD_OFFSET) / CRYSTAL_LOAD_STEP);
    // NaN compares false everywhere, so it lands on the lower limit together with negative loads.
    if (!(code > 0.0))
        return 0;
    // Clamped before the cast, since converting a double that does not fit the byte is undefined.
    if (code > 255.0)
        return 255;
    return static_cast<std::uint8_t>(code);
}

// Chosen by the whole P and not by PB: P 400 gives 0x04.
std::uint8_t zpCPLL22150::ChargePumpCode() const
{
    if (m_p < 45)
        return 0x00;
    if (m_p < 480)
        return 0x04;
    if (m_p < 640)
        return 0x08;
    if (m_p < 800)
        return 0x0C;
    return 0x10;
}

void zpCPLL22150::GetProgrammingInfo(zpTPLL22150ProgramInfo& image) const
{
    std::uint8_t enables = 0;
    for (int output = 0; output < OUTPUT_COUNT; ++output)
        if (m_outputEnable[output])
            enables |= static_cast<std::uint8_t>(1u << output);

    // Starts with the six bits below the source fields set; the fields are then ORed in above
    // them.
    std::uint32_t sources = 0x3F;
    for (int output = 0; output < OUTPUT_COUNT; ++output)
        sources |= (static_cast<std::uint32_t>(m_outputSource[output]) & 0x7) << SourceShift(output);

    image[0] = enables;
    image[1] = DividerByte(m_div1Source, m_div1N);
    image[2] = ReferenceDriveCode();
    image[3] = CrystalLoadCode();
    image[4] = static_cast<std::uint8_t>(0xC0 | ChargePumpCode() | ((m_pb >> 8) & 0x3));
    // PB's top two bits share this byte with the charge pump code. For P 401 and Q 48, bytes 4 to
    // 6 are 0xC4, 0xC4 and 0xAE.
    image[5] = static_cast<std::uint8_t>(m_pb & 0xFF);
    image[6] = static_cast<std::uint8_t>(((m_p0 & 1) << 7) | (m_q & 0x7F));
    image[7] = static_cast<std::uint8_t>((sources >> 16) & 0xFF);
    image[8] = static_cast<std::uint8_t>((sources >> 8) & 0xFF);
    image[9] = static_cast<std::uint8_t>(sources & 0xFF);
    image[10] = DividerByte(m_div2Source, m_div2N);
}

void zpCPLL22150::InitFromProgrammingInfo(const zpTPLL22150ProgramInfo& image)
{
    for (int output = 0; output < OUTPUT_COUNT; ++output)
        m_outputEnable[output] = (image[0] >> output) & 1;

    m_div1N = image[1] & DIVIDER_MASK;
    m_div1Source = DividerSourceOf(image[1]);
    m_div2N = image[10] & DIVIDER_MASK;
    m_div2Source = DividerSourceOf(image[10]);

    // The drive code 0x20 has neither bit set, so an external oscillator of 25 MHz or less reads
    // back as not external.
    m_externalOscillator = (image[2] & OSCILLATOR_DRIVE_BITS) != 0;
    m_crystalLoad = image[3] * CRYSTAL_LOAD_STEP + CRYSTAL_LOAD_OFFSET;

    m_q = image[6] & 0x7F;
    m_p0 = image[6] >> 7;
    m_pb = (static_cast<std::uint32_t>(image[4] & 0x3) << 8) | image[5];
    // Needs P0 and PB from the lines above. The charge pump bits are not kept, as they follow from
    // P.
    m_p = m_p0 + 2 * m_pb + 8;

    const std::uint32_t sources =
        (static_cast<std::uint32_t>(image[7]) << 16) | (static_cast<std::uint32_t>(image[8]) << 8) | image[9];
    for (int output = 0; output < OUTPUT_COUNT; ++output)
        m_outputSource[output] = static_cast<ClockSource>((sources >> SourceShift(output)) & 0x7);
}
