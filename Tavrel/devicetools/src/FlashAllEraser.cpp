/*
 * Erases the flash's whole user range, both end sectors included, after checking that range; the
 * first failure is returned unchanged, and a refused range means no erase is started.
 */
#include "FlashAllEraser.h"

#include <wx/intl.h>

FlashAllEraser::FlashAllEraser(const FlashParameters& parameters, const FlashEraseAllData& data)
    : FlashParameters(parameters), FlashOperationsImpl(parameters, data.target)
{
}

FlashResult FlashAllEraser::Erase()
{
    const zpTFlashLayout& layout = m_flash->Layout();
    if (FlashResult checked = m_flash->CheckUserSectors(layout.minUserSector, layout.maxUserSector);
        !checked.done)
        return checked;
    if (FlashResult erased = m_flash->EraseSectors(layout.minUserSector, layout.maxUserSector, 100.0f);
        !erased.done)
        return erased;
    return FlashResult::Success(_("All sectors erased successfully."));
}
