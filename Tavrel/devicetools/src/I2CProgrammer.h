#pragma once

#include "ProgrammerBase.h"

// Writes a file into the FMC EEPROM of a USB 3.0 device.
class I2CProgrammer : public ProgrammerBase
{
public:
    static constexpr long kMaxFileSize = 16384;

    I2CProgrammer(const FlashParameters& parameters, const FMCEEPROMProgramData& data);

    // The region programming's progress, mapped onto 10 to 100 percent.
    static void ReportProgress(int32_t total, int32_t done, void* context);

protected:
    FlashResult Program(std::FILE* file) override;

private:
    const FMCEEPROMProgramData& m_data;
    uint32_t m_region;
};
