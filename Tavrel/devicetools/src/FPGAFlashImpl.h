#pragma once

#include "FlashImplBase.h"

// The FPGA configuration flash, reached through the flash loader design, which the first erase
// configures into the FPGA.
class FPGAFlashImpl : public FlashImplBase
{
public:
    using FlashImplBase::FlashImplBase;

    FlashResult EraseSectors(uint32_t first, uint32_t last, float endPercent) override;
    FlashResult WritePages(uint32_t length, const uint8_t* data, uint32_t page) override;
    FlashResult FinishProgramming(uint32_t startSector, uint32_t length) override
    {
        return FlashResult::Success();
    }
    bool SetQuadEnableBit() override;
    FlashResult CanWritePages(uint32_t firstPage, uint32_t lastBlockPage) override;

private:
    FlashResult ConfigureFlashLoader();
    static FlashResult CommunicationError(int step, int error);

    bool m_loaderConfigured = false;
};
