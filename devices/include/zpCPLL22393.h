/*
 * Keeps the clock settings in memory, where callers change them through the setters and read back
 * the resulting frequencies. GetProgrammingInfo turns the settings into a programming image, and
 * InitFromProgrammingInfo goes the other way. An output's frequency depends on its source, its
 * divider and, unless it uses the reference, on the PLL behind that source.
 */
#pragma once

#include "zpTavrelTypes.h"

#include <array>
#include <cstdint>

// Value model of the 22393 clock generator: three PLLs (reference / Q * P) and five outputs, each with
// its own divider. Output 4 always follows PLL 0. Frequencies are in MHz. No I/O.
class zpCPLL22393
{
public:
    // For the PLL sources, value / 2 - 1 is the PLL index and the low bit selects the _180
    // variant: 5 gives PLL 1 with the bit set. The value 1 is not used.
    enum ClockSource : int
    {
        ClkSrc_Ref = 0,
        ClkSrc_PLL0_0 = 2,
        ClkSrc_PLL0_180 = 3,
        ClkSrc_PLL1_0 = 4,
        ClkSrc_PLL1_180 = 5,
        ClkSrc_PLL2_0 = 6,
        ClkSrc_PLL2_180 = 7
    };

    static constexpr int PLL_COUNT = 3;
    static constexpr int OUTPUT_COUNT = 5;

    zpCPLL22393();

    double GetReference() const { return m_reference; }
    // The load is stored as whole steps above 16, so a stored 0 reads back as 16.0.
    double GetCrystalLoad() const { return 16.0 + m_crystalLoad; }
    void SetReference(double mhz);
    bool SetCrystalLoad(double picofarads);

    int GetPLLP(int pll) const;
    int GetPLLQ(int pll) const;
    bool IsPLLEnabled(int pll) const;
    double GetPLLFrequency(int pll) const;
    // `enable` defaults to true, so a caller that wants the PLL to stay off has to pass false.
    bool SetPLLParameters(int pll, int p, int q, bool enable = true);
    bool SetPLLLF(int pll, int code);

    ClockSource GetOutputSource(int output) const;
    int GetOutputDivider(int output) const;
    bool IsOutputEnabled(int output) const;
    bool SetOutputSource(int output, ClockSource source);
    bool SetOutputDivider(int output, int divider);
    void SetOutputEnable(int output, bool enable);
    double GetOutputFrequency(int output) const;

    void GetProgrammingInfo(zpTPLL22393ProgramInfo& image) const;
    void InitFromProgrammingInfo(const zpTPLL22393ProgramInfo& image);

private:
    // P is held whole in `p` and in parts in `pb` and `p0`; zero parts go with a `p` of 6, so the
    // three have to change together.
    struct PLL
    {
        std::uint32_t q = 0;
        std::uint32_t pb = 0;
        std::uint32_t p0 = 0;
        std::uint32_t p = 6;
        bool enable = false;
        std::uint32_t loopFilter = 0;
    };

    static bool IsPLLIndex(int pll) { return pll >= 0 && pll < PLL_COUNT; }
    static bool IsOutputIndex(int output) { return output >= 0 && output < OUTPUT_COUNT; }
    std::uint8_t ControlByte(int pll) const;
    std::uint8_t OutputByte(int output) const;
    std::uint32_t EncodedSource(int output) const;
    void DecodePLL(int pll, std::uint8_t q, std::uint8_t pbLow, std::uint8_t control);

    double m_reference = 48.0;
    std::uint32_t m_crystalLoad = 0;
    std::uint32_t m_referenceRange = 1;
    std::array<PLL, PLL_COUNT> m_pll{};
    // This array and m_outputEnable have no initializer here, so the constructor has to fill them
    // before they are read.
    std::array<ClockSource, OUTPUT_COUNT> m_outputSource;
    std::array<std::uint32_t, OUTPUT_COUNT> m_outputDivider{1, 1, 1, 1, 2};
    std::array<bool, OUTPUT_COUNT> m_outputEnable;
};
