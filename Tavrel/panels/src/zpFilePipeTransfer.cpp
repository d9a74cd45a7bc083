/*
 * Moves one file through a device pipe, with the pipe address choosing the direction. Run sizes
 * the buffer that both directions share, fires the optional start trigger, moves the data, and
 * fires the optional done trigger only when everything went through. Failures are logged where
 * they happen and travel up as false.
 */
#include "zpFilePipeTransfer.h"

#include "zpCTavrel.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
// The message as it stands, with the system's reason when it gave one.
void LogFileError(const wxString& message, int error)
{
    // With no error number, strerror would add a misleading text for success.
    if (error == 0)
        wxLogError("%s", message);
    else
        wxLogError("%s (%s)", message, wxString::FromUTF8(std::strerror(error)));
}
} // namespace

bool IsFilePipeIn(uint32_t address)
{
    return address >= 0x80 && address <= 0x9F;
}

bool IsFilePipeOut(uint32_t address)
{
    return address >= 0xA0 && address <= 0xBF;
}

zpFilePipeTransfer::zpFilePipeTransfer(const zpFilePipeSettings& pipeSettings, uint32_t pipeAddress,
                                       const wxString& filePath)
    : settings(pipeSettings), address(pipeAddress), path(filePath)
{
}

bool zpFilePipeTransfer::Run(zpCTavrel& device, std::FILE* file)
{
    // chunkSize has to be positive: it is the most that one file read or one pipe read moves.
    buffer.assign(static_cast<size_t>(settings.chunkSize), 0);
    // An endpoint of zero or below means that no trigger is wanted.
    if (settings.startTriggerEndpoint > 0)
        device.ActivateTriggerIn(settings.startTriggerEndpoint,
                                 static_cast<int32_t>(settings.startTriggerBit));
    // Every address outside 0x80 to 0x9F takes the receiving path, so the range has to be settled
    // before Run.
    const bool complete = IsFilePipeIn(address) ? SendFile(device, file) : ReceiveIntoFile(device, file);
    if (!complete)
        return false;
    if (settings.doneTriggerEndpoint > 0)
        device.ActivateTriggerIn(settings.doneTriggerEndpoint, static_cast<int32_t>(settings.doneTriggerBit));
    return true;
}

bool zpFilePipeTransfer::SendFile(zpCTavrel& device, std::FILE* file)
{
    // A negative blockSize selects the plain pipe calls; zero already selects the block ones.
    const bool block = settings.blockSize >= 0;
    for (;;)
    {
        // Cleared first, so that an error left by an earlier call is not reported as the reason
        // for this one.
        errno = 0;
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
        const uint8_t* data = buffer.data();
        for (size_t left = read; left > 0;)
        {
            // The device may take less than it is offered: if it accepts 600 of 1000 bytes, the
            // next round offers the 400 that start at data + 600.
            const auto count = static_cast<int32_t>(left);
            const int32_t r = block ? device.WriteToBlockPipeIn(address, settings.blockSize, count, data)
                                    : device.WriteToPipeIn(address, count, data);
            if (r < 0)
            {
                wxLogError("Write to pipe at %d failed: error %s", address, zpCTavrel::GetErrorString(r));
                return false;
            }
            // Without progress the loop would never end, so a zero write fails at once, unlike an
            // empty read when receiving.
            if (r == 0)
            {
                wxLogError("Unexpectedly wrote 0 bytes to pipe at %d", address);
                return false;
            }
            // Capped because left is unsigned and would wrap to a huge count.
            const size_t accepted = std::min(static_cast<size_t>(r), left);
            data += accepted;
            left -= accepted;
        }
        // A short read is the end of the file or a failure: either way the loop ends here.
        if (read < buffer.size())
        {
            if (std::ferror(file))
            {
                // Saved before the message is formatted, which may change errno.
                const int error = errno;
                LogFileError(wxString::Format("Failed to read pipe data from \"%s\"", path), error);
                return false;
            }
            return true;
        }
    }
}

bool zpFilePipeTransfer::ReceiveIntoFile(zpCTavrel& device, std::FILE* file)
{
    const bool block = settings.blockSize >= 0;
    // A length of zero or less skips the loop and still counts as a complete transfer.
    int64_t remaining = std::max<int64_t>(settings.length, 0);
    int emptyReads = 0;
    while (remaining > 0)
    {
        // With full reads, a length of 10000 and a chunkSize of 4096 give requests of 4096, 4096
        // and 1808 bytes.
        const auto n = static_cast<int32_t>(std::min<int64_t>(settings.chunkSize, remaining));
        const int32_t r = block ? device.ReadFromBlockPipeOut(address, settings.blockSize, n, buffer.data())
                                : device.ReadFromPipeOut(address, n, buffer.data());
        if (r < 0)
        {
            wxLogError("Reading from pipe at %d failed: error %s", address, zpCTavrel::GetErrorString(r));
            return false;
        }
        if (r == 0)
        {
            // Only empty reads in a row count, as any data resets the counter.
            if (++emptyReads < MAX_EMPTY_READS)
                continue;
            wxLogError("Reading from pipe at %d failed: no data after %d attempts", address, MAX_EMPTY_READS);
            return false;
        }
        emptyReads = 0;
        // The device never fills more than it was asked for; a larger answer is not trusted.
        const int32_t received = std::min(r, n);
        remaining -= received;
        if (!WriteAll(file, buffer.data(), static_cast<size_t>(received)))
            return false;
    }
    // Buffered bytes that cannot be written make the transfer incomplete: no done trigger.
    errno = 0;
    if (std::fflush(file) != 0)
    {
        const int error = errno;
        LogFileError(wxString::Format("Failed to save pipe data to \"%s\"", path), error);
        return false;
    }
    return true;
}

bool zpFilePipeTransfer::WriteAll(std::FILE* file, const uint8_t* data, size_t count)
{
    // fwrite may store only part of the data, so the rest is offered again until a call stores
    // nothing.
    while (count > 0)
    {
        errno = 0;
        const size_t written = std::fwrite(data, 1, count, file);
        if (written == 0)
        {
            const int error = errno;
            LogFileError(wxString::Format("Failed to save pipe data to \"%s\"", path), error);
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}
