#pragma once

#include "FlashImplBase.h"

// The system flash, through the device's own flash operations; what is written is read back.
class SystemFlashImpl : public FlashImplBase
{
public:
    using FlashImplBase::FlashImplBase;

    FlashResult EraseSectors(uint32_t first, uint32_t last, float endPercent) override;
    FlashResult WritePages(uint32_t length, const uint8_t* data, uint32_t page) override;
    // Points the boot reset profile at the configuration just written.
    FlashResult FinishProgramming(uint32_t startSector, uint32_t length) override;
    bool SetQuadEnableBit() override { return false; }
};
