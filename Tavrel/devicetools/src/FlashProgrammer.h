#pragma once

#include "FlashOperationsImpl.h"
#include "ProgrammerBase.h"

// Programs a data file into a flash from a start sector: every check that can refuse the file
// comes before the first sector is erased.
class FlashProgrammer : public ProgrammerBase, public FlashOperationsImpl
{
public:
    FlashProgrammer(const FlashParameters& parameters, const FlashProgramData& data);

protected:
    FlashResult Program(std::FILE* file) override;

private:
    FlashResult SkipToConfigurationData(std::FILE* file);

    const FlashProgramData& m_data;
};
