/*
 * Writes a data file into a flash memory in 1024-byte blocks, starting at a chosen sector. Program
 * positions the file, compares its remaining size with the layout, erases the sectors it needs and
 * then copies the file batch by batch through the back end in m_flash. A failed step ends the run
 * and its FlashResult is passed up as it is, except that the sector range check has its text
 * replaced. A failure without text leaves the wording to the caller.
 */
#include "FlashProgrammer.h"

#include "zpCTavrel.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr uint32_t kBlockSize = 1024;
// The data file is read this many blocks at a time, so a large file costs few reads and is still
// never held whole.
constexpr size_t kReadBlocks = 256;
constexpr size_t kSyncSearchBytes = 16384;

} // namespace

FlashProgrammer::FlashProgrammer(const FlashParameters& parameters, const FlashProgramData& data)
    : ProgrammerBase(parameters), FlashOperationsImpl(parameters, data.target), m_data(data)
{
}

// Decides where writing starts: at byte 0 for Intel devices, otherwise at the first run of four
// 0xFF bytes found near the start of the file. A run at offset 96 makes Program skip 96 bytes.
FlashResult FlashProgrammer::SkipToConfigurationData(std::FILE* file)
{
    zpTDeviceInfo info{};
    if (m_device->GetDeviceInfo(&info) == 0 && info.fpgaVendor == zpFPGAVENDOR_INTEL)
        return fseeko(file, 0, SEEK_SET) == 0 ? FlashResult::Success() : FlashResult::Failure();

    std::vector<uint8_t> head(kSyncSearchBytes);
    const size_t n = std::fread(head.data(), 1, head.size(), file);
    if (std::ferror(file))
        return FlashResult::Failure();
    if (n > 5)
    {
        for (size_t i = 0; i < n - 5; ++i)
        {
            if (head[i] == 0xFF && head[i + 1] == 0xFF && head[i + 2] == 0xFF && head[i + 3] == 0xFF)
                return fseeko(file, static_cast<off_t>(i), SEEK_SET) == 0 ? FlashResult::Success()
                                                                          : FlashResult::Failure();
        }
    }
    return FlashResult::Failure(
        wxString::Format(_("\"%s\" doesn't seem to be a valid bitfile: sync word not found."), m_data.path));
}

FlashResult FlashProgrammer::Program(std::FILE* file)
{
    const bool configuration = m_data.kind == FlashDataKind::Configuration;
    if (configuration)
    {
        if (FlashResult skipped = SkipToConfigurationData(file); !skipped.done)
            return skipped;
    }
    const zpTFlashLayout& layout = m_flash->Layout();
    if (layout.sectorSize == 0)
        return FlashResult::Failure(_("Invalid null sector size."));
    const int64_t length = FileLength(file);
    const off_t position = ftello(file);
    if (length < 0 || position < 0)
        return FlashResult::Failure();
    // Counts just the bytes after the skipped part. Zero is refused because it would give zero
    // sectors and an end sector before the start.
    const uint64_t remaining = static_cast<uint64_t>(length - position);
    if (remaining == 0)
        return FlashResult::Failure(
            wxString::Format(_("Corrupted file \"%s\" ends too early."), m_data.path));
    // Everything that can refuse the file is checked before the first sector is erased.
    if (layout.pageSize == 0)
        return FlashResult::Failure(_("Invalid null page size."));
    if (kBlockSize % layout.pageSize != 0)
        return FlashResult::Failure(
            wxString::Format(_("Unsupported page size %d"), static_cast<int>(layout.pageSize)));
    // Rounds up: 65537 bytes need 2 sectors of 65536 bytes, and 1 byte needs 1.
    const uint64_t sectors = (layout.sectorSize - 1 + remaining) / layout.sectorSize;
    const uint64_t start = m_data.startSector;
    // Built up front because two checks use it: the sector range, whose own message it replaces,
    // and the 32-bit page limit.
    const FlashResult doesNotFit = FlashResult::Failure(
        wxString::Format(_("\"%s\" does not fit into the user sectors %u..%u from sector %u."), m_data.path,
                         layout.minUserSector, layout.maxUserSector, m_data.startSector));
    if (!m_flash->CheckUserSectors(start, start + sectors - 1).done)
        return doesNotFit;
    const uint32_t pagesPerSector = layout.sectorSize / layout.pageSize;
    const uint64_t firstPage = uint64_t{pagesPerSector} * start;
    const uint64_t blocks = (remaining + kBlockSize - 1) / kBlockSize;
    const uint64_t lastBlockPage = firstPage + (blocks - 1) * (kBlockSize / layout.pageSize);
    // Must precede the casts below, which would otherwise cut the page numbers to 32 bits.
    if (lastBlockPage > UINT32_MAX)
        return doesNotFit;
    if (FlashResult writable =
            m_flash->CanWritePages(static_cast<uint32_t>(firstPage), static_cast<uint32_t>(lastBlockPage));
        !writable.done)
        return writable;

    const float endPercent = configuration ? 90.0f : 100.0f;
    const float erasePercent = endPercent * 0.5f;
    // From here on the old contents are being lost, so a later failure or stop leaves the sectors
    // incomplete.
    if (FlashResult erased = m_flash->EraseSectors(m_data.startSector,
                                                   static_cast<uint32_t>(start + sectors - 1), erasePercent);
        !erased.done)
        return erased;

    const float totalPages = static_cast<float>((layout.pageSize - 1 + remaining) / layout.pageSize);
    uint32_t page = static_cast<uint32_t>(firstPage);
    std::vector<uint8_t> batch(kReadBlocks * kBlockSize);
    while (true)
    {
        const size_t n = std::fread(batch.data(), 1, batch.size(), file);
        // A short read is accepted only at the end of the file.
        if (std::ferror(file) || (n < batch.size() && !std::feof(file)))
            return FlashResult::Failure();
        // Reached when the remaining size is a multiple of the 262144-byte batch: the last full
        // read does not yet signal the end.
        if (n == 0)
            break;
        // A short last block is filled up with 0xFF.
        const size_t blocks = (n + kBlockSize - 1) / kBlockSize;
        std::fill(batch.begin() + static_cast<std::ptrdiff_t>(n),
                  batch.begin() + static_cast<std::ptrdiff_t>(blocks * kBlockSize), 0xFF);
        for (size_t i = 0; i < blocks; ++i)
        {
            if (FlashResult written = m_flash->WritePages(kBlockSize, batch.data() + i * kBlockSize, page);
                !written.done)
                return written;
            // Counts up to the first page of the block just written, so 256-byte pages give 1, 5,
            // 9 and so on. With 391 pages in total, the first block of configuration data moves 45
            // percent to about 45.1.
            const float done = static_cast<float>(page - firstPage + 1);
            if (!Report(erasePercent + done * (endPercent - erasePercent) / totalPages))
                return FlashResult::Failure(wxString::Format(_("Programming aborted at sector %d"),
                                                             static_cast<int>(page / pagesPerSector)));
            page += kBlockSize / layout.pageSize;
        }
        if (n < batch.size())
            break;
    }

    if (configuration)
    {
        if (FlashResult finished =
                m_flash->FinishProgramming(m_data.startSector, static_cast<uint32_t>(remaining));
            !finished.done)
            return finished;
    }
    // The result is not tested, since false can also mean that the memory has no such bit.
    m_flash->SetQuadEnableBit();
    Report(100.0f);
    return FlashResult::Success();
}
