/*
 * Creates the back end that fits the target: SystemFlashImpl for the system flash, FPGAFlashImpl
 * for every other kind.
 */
#include "FlashOperationsImpl.h"

#include "FPGAFlashImpl.h"
#include "SystemFlashImpl.h"

FlashOperationsImpl::FlashOperationsImpl(const FlashParameters& parameters, const FlashTarget& target)
{
    if (target.kind == FlashKind::SystemFlash)
        m_flash = std::make_unique<SystemFlashImpl>(parameters, target.layout);
    else
        m_flash = std::make_unique<FPGAFlashImpl>(parameters, target.layout);
}
