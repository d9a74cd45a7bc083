/*
 * Tests a sector range against the layout and explains a refusal in the result.
 */
#include "FlashImplBase.h"

#include <wx/intl.h>

FlashResult FlashImplBase::CheckUserSectors(uint64_t first, uint64_t last) const
{
    // The smaller of the two upper limits decides: with user sectors 16..255 and a sectorCount of
    // 128, 16..127 passes and 16..128 does not.
    if (first <= last && first >= m_layout.minUserSector && last <= m_layout.maxUserSector &&
        last < m_layout.sectorCount)
        return FlashResult::Success();
    if (first > last)
        return FlashResult::Failure(wxString::Format(_("Invalid sector range %llu..%llu."),
                                                     static_cast<unsigned long long>(first),
                                                     static_cast<unsigned long long>(last)));
    return FlashResult::Failure(wxString::Format(
        _("Sectors %llu..%llu lie outside the user sectors %u..%u."), static_cast<unsigned long long>(first),
        static_cast<unsigned long long>(last), m_layout.minUserSector, m_layout.maxUserSector));
}
