/*
 * Joins the device and progress callback with a flash back end behind one Erase call.
 */
#pragma once

#include "FlashOperationsImpl.h"

// Erases every user sector.
class FlashAllEraser : public FlashParameters, public FlashOperationsImpl
{
public:
    FlashAllEraser(const FlashParameters& parameters, const FlashEraseAllData& data);
    FlashResult Erase();
};
