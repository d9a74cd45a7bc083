#pragma once

#include "FlashOperationsImpl.h"

// Erases a range of user sectors.
class FlashEraser : public FlashParameters, public FlashOperationsImpl
{
public:
    FlashEraser(const FlashParameters& parameters, const FlashEraseRangeData& data);
    FlashResult Erase();

private:
    const FlashEraseRangeData& m_data;
};
