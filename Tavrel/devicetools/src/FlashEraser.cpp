/*
 * Erases the requested sector range in two steps, range check then erase, and passes up the first
 * failure unchanged. The request is held by reference, so it must outlive the object.
 */
#include "FlashEraser.h"

#include <wx/intl.h>

FlashEraser::FlashEraser(const FlashParameters& parameters, const FlashEraseRangeData& data)
    : FlashParameters(parameters), FlashOperationsImpl(parameters, data.target), m_data(data)
{
}

FlashResult FlashEraser::Erase()
{
    if (FlashResult checked = m_flash->CheckUserSectors(m_data.firstSector, m_data.lastSector); !checked.done)
        return checked;
    if (FlashResult erased = m_flash->EraseSectors(m_data.firstSector, m_data.lastSector, 100.0f);
        !erased.done)
        return erased;
    return FlashResult::Success(
        wxString::Format(_("Sectors %u..%u erased successfully."), m_data.firstSector, m_data.lastSector));
}
