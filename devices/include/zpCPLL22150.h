#pragma once

#include "zpTavrelTypes.h"

#include <array>
#include <cstdint>

// Value model of the 22150 clock generator: a VCO (reference / Q * P), two dividers and six outputs,
// each output fed by the reference or one of the divider taps. Frequencies are in MHz. No I/O.
class zpCPLL22150
{
public:
    enum ClockSource : int
    {
        ClkSrc_Ref = 0,
        ClkSrc_Div1ByN = 1,
        ClkSrc_Div1By2 = 2,
        ClkSrc_Div1By3 = 3,
        ClkSrc_Div2ByN = 4,
        ClkSrc_Div2By2 = 5,
        ClkSrc_Div2By4 = 6
    };

    enum DividerSource : int
    {
        DivSrc_Ref = 0,
        DivSrc_VCO = 1
    };

    static constexpr int OUTPUT_COUNT = 6;

    zpCPLL22150();

    double GetReference() const { return m_reference; }
    double GetCrystalLoad() const { return m_crystalLoad; }
    bool IsExternalOscillatorEnabled() const { return m_externalOscillator; }
    int GetVCOP() const { return static_cast<int>(m_p); }
    int GetVCOQ() const { return static_cast<int>(m_q + 2); }
    int GetDiv1Divider() const { return static_cast<int>(m_div1N); }
    int GetDiv2Divider() const { return static_cast<int>(m_div2N); }
    DividerSource GetDiv1Source() const { return m_div1Source; }
    DividerSource GetDiv2Source() const { return m_div2Source; }
    ClockSource GetOutputSource(int output) const;
    bool IsOutputEnabled(int output) const;

    double GetVCOFrequency() const;
    double GetOutputFrequency(int output) const;

    void SetReference(double mhz, bool externalOscillator);
    void SetCrystalLoad(double picofarads);
    void SetOutputEnable(int output, bool enable);
    void SetOutputSource(int output, ClockSource source);
    void SetDiv1(DividerSource source, int n);
    void SetDiv2(DividerSource source, int n);
    bool SetVCOParameters(int p, int q);

    void GetProgrammingInfo(zpTPLL22150ProgramInfo& image) const;
    void InitFromProgrammingInfo(const zpTPLL22150ProgramInfo& image);

private:
    static bool IsOutputIndex(int output) { return output >= 0 && output < OUTPUT_COUNT; }
    double DividerInput(DividerSource source) const;
    std::uint8_t ReferenceDriveCode() const;
    std::uint8_t CrystalLoadCode() const;
    std::uint8_t ChargePumpCode() const;

    double m_reference = 10.0;
    double m_crystalLoad = 22.0;
    std::uint32_t m_q = 0;
    std::uint32_t m_pb = 0;
    std::uint32_t m_p0 = 0;
    std::uint32_t m_p = 8;
    std::array<ClockSource, OUTPUT_COUNT> m_outputSource;
    DividerSource m_div1Source = DivSrc_VCO;
    DividerSource m_div2Source = DivSrc_VCO;
    std::uint32_t m_div1N = 4;
    std::uint32_t m_div2N = 4;
    std::array<bool, OUTPUT_COUNT> m_outputEnable;
    // A crystal until told otherwise: the image then drives the reference input at its lowest level,
    // which is also what an unknown oscillator reads back as.
    bool m_externalOscillator = false;
};
