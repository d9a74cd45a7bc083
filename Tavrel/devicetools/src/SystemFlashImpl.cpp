/*
 * Erases, writes and verifies the system flash, then records where the new configuration lies.
 * Sectors have to be erased before WritePages fills them, and FinishProgramming comes last, since
 * it points the boot profile at the data. Each step stops at the first device error and returns it
 * as a message.
 */
#include "SystemFlashImpl.h"

#include "zpCTavrel.h"

#include <wx/intl.h>

#include <vector>

namespace
{

// The profile must be read and written under the same method, or the settings of one would be
// copied to another.
constexpr int32_t kBootMethod = zpFPGACONFIGURATIONMETHOD_NVRAM;

} // namespace

FlashResult SystemFlashImpl::EraseSectors(uint32_t first, uint32_t last, float endPercent)
{
    if (first > last)
        return FlashResult::Success();
    // The loop ends by comparing with `last` inside the body, because `sector <= last` would hold
    // forever if `last` were the largest uint32_t.
    for (uint32_t sector = first;; ++sector)
    {
        const double done = static_cast<double>(sector - first);
        // Sectors 4 to 7 with endPercent 40 report 0, 10, 20 and 30. The sum is done in double, so
        // the count of sectors cannot wrap to zero.
        if (!Report(static_cast<float>(done * endPercent / (static_cast<double>(last - first) + 1))))
            return FlashResult::Failure(wxString::Format(_("Erasing aborted at sector %u"), sector));
        if (const int32_t error = m_device->FlashEraseSector(sector * m_layout.sectorSize); error != 0)
            return FlashResult::Failure(
                wxString::Format(_("Erasing sector %u failed: error %d"), sector, error));
        if (sector == last)
            return FlashResult::Success();
    }
}

FlashResult SystemFlashImpl::WritePages(uint32_t length, const uint8_t* data, uint32_t page)
{
    // `page` is an index while `length` counts bytes: page 3 of 256 bytes starts at address 768.
    const uint32_t address = page * m_layout.pageSize;
    if (const int32_t error = m_device->FlashWrite(address, length, data); error != 0)
        return FlashResult::Failure(
            wxString::Format(_("Writing page %d failed: error %d"), static_cast<int>(page), error));
    // The device can read this flash, so what was written is checked, not assumed.
    std::vector<uint8_t> back(length);
    if (const int32_t error = m_device->FlashRead(address, length, back.data()); error != 0)
        return FlashResult::Failure(
            wxString::Format(_("Reading page %d back failed: error %d"), static_cast<int>(page), error));
    for (uint32_t i = 0; i < length; ++i)
    {
        if (back[i] != data[i])
            return FlashResult::Failure(
                wxString::Format(_("Verification failed at address 0x%06X: read 0x%02X, written 0x%02X."),
                                 address + i, back[i], data[i]));
    }
    return FlashResult::Success();
}

FlashResult SystemFlashImpl::FinishProgramming(uint32_t startSector, uint32_t length)
{
    zpTFPGAResetProfile profile{};
    const int32_t read = m_device->GetFPGAResetProfile(kBootMethod, &profile);
    // An invalid stored profile is no error here: programming starts from an empty one. A valid
    // one keeps its other settings.
    if (read == zpCTavrel::InvalidResetProfile)
        profile = zpTFPGAResetProfile{};
    else if (read != 0)
        return FlashResult::Failure(wxString::Format(_("Failed to retrieve reset profile: error %d"), read));
    profile.configFileLocation = startSector;
    profile.configFileLength = length;
    int32_t written = m_device->SetFPGAResetProfile(kBootMethod, &profile);
    if (written == zpCTavrel::InvalidResetProfile)
    {
        // If the device refuses the merged profile, a second try carries nothing but the location
        // and length.
        profile = zpTFPGAResetProfile{};
        profile.configFileLocation = startSector;
        profile.configFileLength = length;
        written = m_device->SetFPGAResetProfile(kBootMethod, &profile);
    }
    if (written == 0)
        return FlashResult::Success();
    return FlashResult::Failure(wxString::Format(
        _("Failed to update reset profile (error %d), device probably will not boot to new configuration."),
        written));
}
