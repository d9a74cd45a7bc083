#pragma once

#include "FlashParameters.h"
#include "FlashResult.h"

#include <cstdint>

// One flash memory of the device, as an operation erases and writes it.
class FlashImplBase : public FlashParameters
{
public:
    FlashImplBase(const FlashParameters& parameters, const zpTFlashLayout& layout)
        : FlashParameters(parameters), m_layout(layout)
    {
    }

    virtual FlashResult EraseSectors(uint32_t first, uint32_t last, float endPercent) = 0;
    virtual FlashResult WritePages(uint32_t length, const uint8_t* data, uint32_t page) = 0;
    virtual FlashResult FinishProgramming(uint32_t startSector, uint32_t length) = 0;
    // Whether the memory has the bit and it was set.
    virtual bool SetQuadEnableBit() = 0;
    // Whether the back end can address blocks starting at these pages; the failure says why not.
    virtual FlashResult CanWritePages(uint32_t firstPage, uint32_t lastBlockPage)
    {
        return FlashResult::Success();
    }

    const zpTFlashLayout& Layout() const { return m_layout; }
    // Both sectors within the user sectors (first <= last); otherwise the failure says why.
    FlashResult CheckUserSectors(uint64_t first, uint64_t last) const;

protected:
    zpTFlashLayout m_layout;
};
