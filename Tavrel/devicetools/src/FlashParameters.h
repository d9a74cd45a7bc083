#pragma once

#include "FlashOperation.h"

#include <utility>

// What every part of a flash operation shares: the device it acts on and the caller's progress
// callback.
class FlashParameters
{
public:
    FlashParameters(zpCTavrel* device, FlashProgressCallback progress)
        : m_device(device), m_progress(std::move(progress))
    {
    }
    virtual ~FlashParameters() = default;

protected:
    // False when the caller asks the operation to stop.
    bool Report(float percent) const { return !m_progress || m_progress(percent); }

    zpCTavrel* m_device;
    FlashProgressCallback m_progress;
};
