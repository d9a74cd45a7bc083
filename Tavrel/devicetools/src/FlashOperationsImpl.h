#pragma once

#include "FlashImplBase.h"

#include <memory>

// The back end of a flash operation, made for its target.
class FlashOperationsImpl
{
public:
    FlashOperationsImpl(const FlashParameters& parameters, const FlashTarget& target);

protected:
    std::unique_ptr<FlashImplBase> m_flash;
};
