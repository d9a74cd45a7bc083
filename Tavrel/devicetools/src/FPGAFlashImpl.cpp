/*
 * Erases and writes the FPGA configuration flash through a loader design running in the FPGA. An
 * operation puts its address and count on wires, fires a trigger and polls a trigger-out for
 * completion. EraseSectors configures the loader when needed; WritePages and SetQuadEnableBit do
 * not, so an erase has to come first. The first failing step that is checked ends the operation
 * with a message.
 */
#include "FPGAFlashImpl.h"

#include "ThreadFPGADownload.h"
#include "platform/clock.h"
#include "zpCTavrel.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <optional>

namespace
{

// The flash loader's endpoints.
constexpr int32_t kWireAddress = 0x00;
constexpr int32_t kWireCount = 0x01;
constexpr int32_t kWireOutRemaining = 0x20;
constexpr int32_t kTriggerIn = 0x40;
constexpr int32_t kTriggerOut = 0x60;
constexpr int32_t kPipeIn = 0x80;
constexpr int32_t kEraseBit = 3;
constexpr int32_t kWriteBit = 5;
constexpr int32_t kQuadEnableBit = 6;
constexpr uint32_t kDoneMask = 1;
constexpr uint32_t kWireMask = 0xFFFF;
constexpr uint32_t kEraseFinished = 0xFFFF;

// Step codes of "FPGA communication error %d:%d".
constexpr int kStepEraseAddress = 168;
constexpr int kStepEraseTrigger = 180;
constexpr int kStepErasePoll = 200;
constexpr int kStepPipeWrite = 231;
constexpr int kStepWriteWires = 241;
constexpr int kStepWriteTrigger = 251;
constexpr int kStepWritePoll = 260;

constexpr uint32_t kErasePollMs = 200;
// Counts polls without progress: after a change, 50 unchanged looks at 200 ms each give up after
// about 10 seconds.
constexpr int kEraseIdlePolls = 50;
constexpr uint32_t kWritePollMs = 1;
constexpr uint64_t kWriteTimeoutMs = 1000;
constexpr uint32_t kQuadEnableMs = 250;

} // namespace

FlashResult FPGAFlashImpl::CommunicationError(int step, int error)
{
    // The first number names the step, the second is the device's code: -1 while setting the erase
    // address reads "168:-1".
    return FlashResult::Failure(wxString::Format(_("FPGA communication error %d:%d"), step, error));
}

FlashResult FPGAFlashImpl::ConfigureFlashLoader()
{
    // Configured once per object; later erases reuse the running loader.
    if (m_loaderConfigured)
        return FlashResult::Success();
    const wxString path =
        GetFlashLoaderPath(wxString::FromUTF8(zpCTavrel::GetBoardModelString(m_device->GetBoardModel())));
    if (!wxFileName::FileExists(path))
        return FlashResult::Failure(wxString::Format(
            _("Can't find flash loader bitfile: \"%s\".\n\nConsider reinstalling Tavrel to fix this error."),
            path));
    if (const int32_t error = m_device->ConfigureFPGA(ThreadFPGADownload::FileSystemName(path)); error != 0)
        return FlashResult::Failure(wxString::Format(_("FPGA configuration failed: error %d"), error));
    if (!m_device->IsTavrelEnabled())
        return FlashResult::Failure(_("Tavrel support disabled on the device."));
    // Set only after every check has passed, so a failed attempt is repeated by the next erase.
    m_loaderConfigured = true;
    return FlashResult::Success();
}

FlashResult FPGAFlashImpl::EraseSectors(uint32_t first, uint32_t last, float endPercent)
{
    // Computed in 64 bits: sectors 0 to 65535 make 65536, which does not wrap but fails the limit
    // below, as the count wire could not carry it.
    const uint64_t count = uint64_t{last} - first + 1;
    // The loader's wires carry 16 bits: a larger number would erase other sectors.
    if (last < first || last > kWireMask || count > kWireMask)
        return FlashResult::Failure(
            wxString::Format(_("The flash loader cannot erase sectors %u..%u: it addresses sectors 0..%u."),
                             first, last, kWireMask));
    if (FlashResult configured = ConfigureFlashLoader(); !configured.done)
        return configured;

    if (const int32_t error = m_device->SetWireInValue(kWireAddress, first, kWireMask); error != 0)
        return CommunicationError(kStepEraseAddress, error);
    m_device->SetWireInValue(kWireCount, static_cast<uint32_t>(count), kWireMask);
    // Sends address and count together; they must be in place before the trigger starts the erase.
    m_device->UpdateWireIns();
    m_device->UpdateTriggerOuts();
    if (const int32_t error = m_device->ActivateTriggerIn(kTriggerIn, kEraseBit); error != 0)
        return CommunicationError(kStepEraseTrigger, error);

    // A board that is gone answers every read with an error: say so instead of waiting out the
    // time-out on the last word it gave.
    auto finished = [&](bool& done)
    {
        zpPlatform::SleepMilliseconds(kErasePollMs);
        if (const int32_t error = m_device->UpdateTriggerOuts(); error != 0)
            return CommunicationError(kStepErasePoll, error);
        done = m_device->IsTriggered(kTriggerOut, kDoneMask);
        return FlashResult::Success();
    };
    // One look before the loop lets a short erase finish without reading the remaining count.
    bool done = false;
    if (FlashResult polled = finished(done); !polled.done)
        return polled;
    // Starting at 0 makes the first non-zero count register as progress.
    uint32_t lastSeen = 0;
    int idlePolls = 0;
    while (!done)
    {
        if (const int32_t error = m_device->UpdateWireOuts(); error != 0)
            return CommunicationError(kStepErasePoll, error);
        const uint32_t remaining = m_device->GetWireOutValue(kWireOutRemaining);
        if (remaining == kEraseFinished)
            break;
        if (remaining != lastSeen)
        {
            lastSeen = remaining;
            const double erased = static_cast<double>(count) - remaining;
            // With 8 sectors, 6 remaining and an end of 50 percent, 2 * 50 / 8 reports 12.5. A
            // false answer from Report aborts the erase.
            if (!Report(static_cast<float>(erased * endPercent / static_cast<double>(count))))
                return FlashResult::Failure(
                    wxString::Format(_("Erase aborted at sector %d"), static_cast<int>(erased)));
            idlePolls = 0;
        }
        // Runs after the reset above as well, so a poll with progress leaves the counter at 1.
        if (++idlePolls > kEraseIdlePolls)
            return FlashResult::Failure(_("Time out while erasing sectors."));
        if (FlashResult polled = finished(done); !polled.done)
            return polled;
    }
    // The erase is complete here, so the answer no longer matters.
    Report(endPercent);
    return FlashResult::Success();
}

// WritePages does not test its page number, so the range has to be checked here before writing.
// Only the highest block start matters, since lower ones fit if it does.
FlashResult FPGAFlashImpl::CanWritePages(uint32_t firstPage, uint32_t lastBlockPage)
{
    if (lastBlockPage <= kWireMask)
        return FlashResult::Success();
    return FlashResult::Failure(wxString::Format(
        _("The flash loader cannot write page %u: it addresses pages 0..%u."), lastBlockPage, kWireMask));
}

FlashResult FPGAFlashImpl::WritePages(uint32_t length, const uint8_t* data, uint32_t page)
{
    // The data goes into the pipe before the write is triggered. A negative result is an error
    // code, passed on as such.
    if (const int32_t written = m_device->WriteToPipeIn(kPipeIn, static_cast<int32_t>(length), data);
        written < 0)
        return CommunicationError(kStepPipeWrite, written);
    if (const int32_t error = m_device->SetWireInValue(kWireAddress, page, kWireMask); error != 0)
        return CommunicationError(kStepWriteWires, error);
    // The wire takes the page count less one: 1024 bytes in pages of 256 give 3. The length must
    // be a non-zero multiple of the page size; 0 would wrap around.
    if (const int32_t error = m_device->SetWireInValue(kWireCount, length / m_layout.pageSize - 1, kWireMask);
        error != 0)
        return CommunicationError(kStepWriteWires, error);
    m_device->UpdateWireIns();
    m_device->UpdateTriggerOuts();
    if (const int32_t error = m_device->ActivateTriggerIn(kTriggerIn, kWriteBit); error != 0)
        return CommunicationError(kStepWriteTrigger, error);

    // A page write takes a few milliseconds; wait for it on the clock, not by a count of polls.
    // The clock is read only once the first look finds the write still running: most blocks are
    // done by then, and a file of many blocks then costs no clock reading at all.
    std::optional<uint64_t> deadline;
    while (true)
    {
        if (const int32_t error = m_device->UpdateTriggerOuts(); error != 0)
            return CommunicationError(kStepWritePoll, error);
        // Looked at before the clock, so a write found finished after the deadline still succeeds.
        if (m_device->IsTriggered(kTriggerOut, kDoneMask))
            return FlashResult::Success();
        const uint64_t now = zpPlatform::NowMilliseconds();
        // The first unfinished look sets the limit: at 5000 ms the deadline becomes 6000, and a
        // later look at 6000 or beyond fails.
        if (!deadline)
            deadline = now + kWriteTimeoutMs;
        else if (now >= *deadline)
            return FlashResult::Failure(_("Time out while writing data."));
        zpPlatform::SleepMilliseconds(kWritePollMs);
    }
}

// Returns false, without touching the flash, when the device information cannot be read or reports
// no quad configuration flash. Otherwise it fires the trigger and waits a fixed 250 ms instead of
// polling.
bool FPGAFlashImpl::SetQuadEnableBit()
{
    zpTDeviceInfo info{};
    if (m_device->GetDeviceInfo(&info) != 0 || !info.hasQuadConfigFlash)
        return false;
    m_device->ActivateTriggerIn(kTriggerIn, kQuadEnableBit);
    zpPlatform::SleepMilliseconds(kQuadEnableMs);
    return true;
}
