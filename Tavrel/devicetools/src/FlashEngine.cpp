/*
 * Runs one flash or EEPROM operation within a single call. RunFlashOperation picks the operation
 * class by the variant's alternative, and that class works through a back end chosen for its
 * target, or through the USB 3.0 interface for the FMC EEPROM. The operation and its back end hold
 * copies of FlashParameters that point to the same message string, so the text set last is what
 * the caller sees. Programming checks the file and the layout first, then erases, then writes.
 * Separately, a directory guarded by a mutex decides where the flash loader bitfile is looked for.
 */
#include "FlashEngine.h"

#include "AppPaths.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"

#include "platform/readfile.h"

#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{

constexpr uint32_t kBlockSize = 1024;
// The data file is read this many blocks at a time, so a large file costs few reads and is still
// never held whole.
constexpr size_t kReadBlocks = 256;
constexpr size_t kSyncSearchBytes = 16384;

std::mutex dataDirectoryMutex;
wxString dataDirectory; // empty: the program's own folder

// Measures by seeking to the end and then goes back to the old position, because Program reads on
// from wherever SkipToConfigurationData left the file. Returns -1 if a seek or a position query
// fails.
int64_t FileLength(std::FILE* file)
{
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t length = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0)
        return -1;
    return length;
}

} // namespace

wxString GetFlashLoaderPath(const wxString& boardModel)
{
    // The directory is copied under the lock and the path is built after releasing it. With base
    // /data and board model B, a Unix path comes out as /data/bitfiles/B/flashloader.bit.
    wxString base;
    {
        std::lock_guard<std::mutex> lock(dataDirectoryMutex);
        base = dataDirectory;
    }
    if (base.empty())
        base = GetProgramDirectory();
    wxFileName path(base, "flashloader.bit");
    path.AppendDir("bitfiles");
    path.AppendDir(boardModel);
    return path.GetFullPath();
}

void SetFlashLoaderDataDirectory(const wxString& directory)
{
    std::lock_guard<std::mutex> lock(dataDirectoryMutex);
    dataDirectory = directory;
}

bool RunFlashOperation(const FlashOperationData& operation, zpCTavrel* device,
                       const FlashProgressCallback& progress, wxString* message)
{
    // Gives SetMessage a string to write to when the caller passed no message pointer, since it
    // writes through the pointer without a check.
    wxString ignored;
    const FlashParameters parameters(device, progress, message ? message : &ignored);
    // The case numbers follow the order of the alternatives in FlashOperationData, so reordering
    // them there makes std::get throw here. The operation objects are temporaries, so the
    // references that some of them keep into operation stay valid.
    switch (operation.index())
    {
    case 0:
    {
        const auto& data = std::get<FlashProgramData>(operation);
        return FlashProgrammer(parameters, data).ProgramFile(data.path);
    }
    case 1:
        return FlashEraser(parameters, std::get<FlashEraseRangeData>(operation)).Erase();
    case 2:
        return FlashAllEraser(parameters, std::get<FlashEraseAllData>(operation)).Erase();
    default:
    {
        const auto& data = std::get<FMCEEPROMProgramData>(operation);
        return I2CProgrammer(parameters, data).ProgramFile(data.path);
    }
    }
}

bool ProgrammerBase::ProgramFile(const wxString& path)
{
    // Set in advance as the fallback: Program may return false without a message of its own, for
    // example after a read error, and this text then stands.
    SetMessage(wxString::Format(_("IO error on flash data file \"%s\""), path));
    // Only a regular file, opened without waiting: a FIFO would hold the worker until something
    // writes to it, where Cancel cannot reach it.
    const wxCharBuffer encoded = path.fn_str();
    std::FILE* file = nullptr;
    try
    {
        const int fd = zpPlatform::OpenRegularFile(encoded.data() ? encoded.data() : "");
        // fdopen takes over the descriptor only on success, so a failed call has to close it here;
        // otherwise fclose closes both.
        file = ::fdopen(fd, "rb");
        if (!file)
            ::close(fd);
    }
    catch (const zpPlatform::FileReadError&)
    {
    }
    if (!file)
        return false;
    const bool done = Program(file);
    std::fclose(file);
    if (done)
        SetMessage(_("Flash programming completed successfully."));
    return done;
}

// Takes 64-bit sectors so that a range computed from a large file is compared without being cut to
// 32 bits. With user sectors 16..255 of 256, the range 16..255 passes, 10..20 is reported as
// outside and 20..10 as invalid. The comparison with sectorCount still stops a range at the end of
// the memory if maxUserSector is larger.
bool FlashImplBase::CheckUserSectors(uint64_t first, uint64_t last)
{
    if (first <= last && first >= m_layout.minUserSector && last <= m_layout.maxUserSector &&
        last < m_layout.sectorCount)
        return true;
    if (first > last)
        SetMessage(wxString::Format(_("Invalid sector range %llu..%llu."),
                                    static_cast<unsigned long long>(first),
                                    static_cast<unsigned long long>(last)));
    else
        SetMessage(wxString::Format(_("Sectors %llu..%llu lie outside the user sectors %u..%u."),
                                    static_cast<unsigned long long>(first),
                                    static_cast<unsigned long long>(last), m_layout.minUserSector,
                                    m_layout.maxUserSector));
    return false;
}

// Every kind other than SystemFlash gets the FPGA back end. The back end copies parameters,
// including the message pointer, so its messages reach the same caller.
FlashOperationsImpl::FlashOperationsImpl(const FlashParameters& parameters, const FlashTarget& target)
{
    if (target.kind == FlashKind::SystemFlash)
        m_flash = std::make_unique<SystemFlashImpl>(parameters, target.layout);
    else
        m_flash = std::make_unique<FPGAFlashImpl>(parameters, target.layout);
}

FlashProgrammer::FlashProgrammer(const FlashParameters& parameters, const FlashProgramData& data)
    : ProgrammerBase(parameters), FlashOperationsImpl(parameters, data.target), m_data(data)
{
}

// Leaves the file at the first byte to be written. Intel devices take the file from its start;
// otherwise the first 16384 bytes are searched for four 0xFF bytes in a row, and whatever precedes
// them is dropped. If they begin at offset 120, Program writes from byte 120 on. A failed
// GetDeviceInfo also leads to the search.
bool FlashProgrammer::SkipToConfigurationData(std::FILE* file)
{
    zpTDeviceInfo info{};
    if (m_device->GetDeviceInfo(&info) == 0 && info.fpgaVendor == zpFPGAVENDOR_INTEL)
        return fseeko(file, 0, SEEK_SET) == 0;

    std::vector<uint8_t> head(kSyncSearchBytes);
    const size_t n = std::fread(head.data(), 1, head.size(), file);
    if (std::ferror(file))
        return false;
    if (n > 5)
    {
        for (size_t i = 0; i < n - 5; ++i)
        {
            if (head[i] == 0xFF && head[i + 1] == 0xFF && head[i + 2] == 0xFF && head[i + 3] == 0xFF)
                return fseeko(file, static_cast<off_t>(i), SEEK_SET) == 0;
        }
    }
    SetMessage(
        wxString::Format(_("\"%s\" doesn't seem to be a valid bitfile: sync word not found."), m_data.path));
    return false;
}

bool FlashProgrammer::Program(std::FILE* file)
{
    const bool configuration = m_data.kind == FlashDataKind::Configuration;
    if (configuration && !SkipToConfigurationData(file))
        return false;
    const zpTFlashLayout& layout = m_flash->Layout();
    if (layout.sectorSize == 0)
    {
        SetMessage(_("Invalid null sector size."));
        return false;
    }
    const int64_t length = FileLength(file);
    const off_t position = ftello(file);
    if (length < 0 || position < 0)
        return false;
    const uint64_t remaining = static_cast<uint64_t>(length - position);
    if (remaining == 0)
    {
        SetMessage(wxString::Format(_("Corrupted file \"%s\" ends too early."), m_data.path));
        return false;
    }
    // Everything that can refuse the file is checked before the first sector is erased.
    if (layout.pageSize == 0)
    {
        SetMessage(_("Invalid null page size."));
        return false;
    }
    // Each write is one 1024-byte block and must cover whole pages, so page sizes such as 256 or
    // 512 pass and 2048 is refused. The null check has to come before this remainder.
    if (kBlockSize % layout.pageSize != 0)
    {
        SetMessage(wxString::Format(_("Unsupported page size %d"), static_cast<int>(layout.pageSize)));
        return false;
    }
    // Rounds up to whole sectors. With 65536-byte sectors, 256-byte pages, 100000 bytes left and
    // start sector 16, this gives 2 sectors (16..17), first page 4096, 98 blocks and a last block
    // starting at page 4096 + 97 * 4 = 4484.
    const uint64_t sectors = (layout.sectorSize - 1 + remaining) / layout.sectorSize;
    const uint64_t start = m_data.startSector;
    if (!m_flash->CheckUserSectors(start, start + sectors - 1))
    {
        SetMessage(wxString::Format(_("\"%s\" does not fit into the user sectors %u..%u from sector %u."),
                                    m_data.path, layout.minUserSector, layout.maxUserSector,
                                    m_data.startSector));
        return false;
    }
    const uint32_t pagesPerSector = layout.sectorSize / layout.pageSize;
    const uint64_t firstPage = uint64_t{pagesPerSector} * start;
    const uint64_t blocks = (remaining + kBlockSize - 1) / kBlockSize;
    const uint64_t lastBlockPage = firstPage + (blocks - 1) * (kBlockSize / layout.pageSize);
    // Pages are passed on as 32-bit numbers, so the limit is tested before the casts. A refusal by
    // CanWritePages keeps its own message, and the overflow gets one here.
    if (lastBlockPage > UINT32_MAX ||
        !m_flash->CanWritePages(static_cast<uint32_t>(firstPage), static_cast<uint32_t>(lastBlockPage)))
    {
        if (lastBlockPage > UINT32_MAX)
            SetMessage(wxString::Format(_("\"%s\" does not fit into the user sectors %u..%u from sector %u."),
                                        m_data.path, layout.minUserSector, layout.maxUserSector,
                                        m_data.startSector));
        return false;
    }

    // Erasing takes the first half of the range and writing the second: 0 to 45 to 90 percent for
    // configuration data, which leaves the rest for FinishProgramming, and 0 to 50 to 100
    // otherwise.
    const float endPercent = configuration ? 90.0f : 100.0f;
    const float erasePercent = endPercent * 0.5f;
    if (!m_flash->EraseSectors(m_data.startSector, static_cast<uint32_t>(start + sectors - 1), erasePercent))
        return false;

    const float totalPages = static_cast<float>((layout.pageSize - 1 + remaining) / layout.pageSize);
    uint32_t page = static_cast<uint32_t>(firstPage);
    std::vector<uint8_t> batch(kReadBlocks * kBlockSize);
    while (true)
    {
        const size_t n = std::fread(batch.data(), 1, batch.size(), file);
        if (std::ferror(file) || (n < batch.size() && !std::feof(file)))
            return false;
        if (n == 0)
            break;
        // A short last block is filled up with 0xFF.
        const size_t blocks = (n + kBlockSize - 1) / kBlockSize;
        std::fill(batch.begin() + static_cast<std::ptrdiff_t>(n),
                  batch.begin() + static_cast<std::ptrdiff_t>(blocks * kBlockSize), 0xFF);
        for (size_t i = 0; i < blocks; ++i)
        {
            if (!m_flash->WritePages(kBlockSize, batch.data() + i * kBlockSize, page))
                return false;
            const float done = static_cast<float>(page - firstPage + 1);
            if (!Report(erasePercent + done * (endPercent - erasePercent) / totalPages))
            {
                SetMessage(wxString::Format(_("Programming aborted at sector %d"),
                                            static_cast<int>(page / pagesPerSector)));
                return false;
            }
            page += kBlockSize / layout.pageSize;
        }
        if (n < batch.size())
            break;
    }

    if (configuration && !m_flash->FinishProgramming(m_data.startSector, static_cast<uint32_t>(remaining)))
        return false;
    m_flash->SetQuadEnableBit();
    Report(100.0f);
    return true;
}

FlashEraser::FlashEraser(const FlashParameters& parameters, const FlashEraseRangeData& data)
    : FlashParameters(parameters), FlashOperationsImpl(parameters, data.target), m_data(data)
{
}

bool FlashEraser::Erase()
{
    if (!m_flash->CheckUserSectors(m_data.firstSector, m_data.lastSector) ||
        !m_flash->EraseSectors(m_data.firstSector, m_data.lastSector, 100.0f))
        return false;
    SetMessage(
        wxString::Format(_("Sectors %u..%u erased successfully."), m_data.firstSector, m_data.lastSector));
    return true;
}

FlashAllEraser::FlashAllEraser(const FlashParameters& parameters, const FlashEraseAllData& data)
    : FlashParameters(parameters), FlashOperationsImpl(parameters, data.target)
{
}

bool FlashAllEraser::Erase()
{
    // The layout's own range is checked too: a minimum above the maximum, or a maximum past the
    // sector count, is refused before anything is erased.
    const zpTFlashLayout& layout = m_flash->Layout();
    if (!m_flash->CheckUserSectors(layout.minUserSector, layout.maxUserSector) ||
        !m_flash->EraseSectors(layout.minUserSector, layout.maxUserSector, 100.0f))
        return false;
    SetMessage(_("All sectors erased successfully."));
    return true;
}

// The addressing decides the region number handed to ProgramRegion: 4 for Address16, 5 for
// anything else.
I2CProgrammer::I2CProgrammer(const FlashParameters& parameters, const FMCEEPROMProgramData& data)
    : ProgrammerBase(parameters), m_data(data), m_region(data.addressing == FMCAddressing::Address16 ? 4 : 5)
{
}

// ProgramRegion gets this function together with the I2CProgrammer as context. With 4096 of 8192
// done it reports 10 + 45 = 55 percent; a total of zero or less is skipped, which avoids dividing
// by zero.
void I2CProgrammer::ReportProgress(int32_t total, int32_t done, void* context)
{
    // The region programming does not stop on request, so the answer is not used.
    const auto* self = static_cast<const I2CProgrammer*>(context);
    if (total > 0)
        self->Report(10.0f + 90.0f * static_cast<float>(done) / static_cast<float>(total));
}

bool I2CProgrammer::Program(std::FILE* file)
{
    const int64_t length = FileLength(file);
    if (length < 0)
    {
        SetMessage(wxString::Format(_("Failed to obtain the length of the file \"%s\"."), m_data.path));
        return false;
    }
    if (length > kMaxFileSize)
    {
        SetMessage(
            wxString::Format(_("Maximum file size supported: %d bytes"), static_cast<int>(kMaxFileSize)));
        return false;
    }
    if (length == 0)
    {
        // Writing nothing would be reported as a successful programming.
        SetMessage(wxString::Format(_("Corrupted file \"%s\" ends too early."), m_data.path));
        return false;
    }
    // The length check above lets one read take the whole file; the n bytes read are passed on
    // without the zero tail of the buffer.
    std::vector<uint8_t> buffer(kMaxFileSize, 0);
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (std::ferror(file))
        return false;
    // The last point where a stop request has an effect, since ReportProgress drops the answers
    // during the region write.
    if (!Report(10.0f))
    {
        SetMessage(_("Programming aborted."));
        return false;
    }
    zpCUsb3Tavrel* usb3 = m_device->GetUsb3Implementation();
    if (!usb3)
    {
        SetMessage(_("The FMC EEPROM can only be programmed on USB 3.0 devices."));
        return false;
    }
    const int32_t error =
        usb3->ProgramRegion(buffer.data(), static_cast<uint32_t>(n), static_cast<int32_t>(m_region),
                            &I2CProgrammer::ReportProgress, this);
    if (error != 0)
    {
        SetMessage(wxString::Format(_("Writing firmware to memory failed: error %d"), error));
        return false;
    }
    Report(100.0f);
    return true;
}
