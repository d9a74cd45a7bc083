/*
 * Configures an FPGA from a file on a worker thread and posts the outcome to a window as an event.
 * The constructor takes over the device's lock and Run uses it up, so one object serves for a
 * single run.
 */
#include "ThreadFPGADownload.h"

#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"

#include "platform/clock.h"

#include <wx/event.h>

#include <utility>

ThreadFPGADownload::ThreadFPGADownload(zpCWorkerThreadRunner* runner_, wxEvtHandler* window,
                                       zpCTavrelMT::LockedDevice device, const wxString& fileName)
    : m_window(window), m_device(std::move(device)), m_fileName(fileName)
{
    runner = runner_;
}

ThreadFPGADownload::~ThreadFPGADownload() = default;

std::string ThreadFPGADownload::ToAsciiFileName(const wxString& fileName)
{
    std::string ascii;
    ascii.reserve(fileName.length());
    for (wxUniChar c : fileName)
        ascii += c.GetValue() < 0x80 ? static_cast<char>(c.GetValue()) : '_';
    return ascii;
}

void ThreadFPGADownload::Run()
{
    const uint64_t start = zpPlatform::NowMilliseconds();
    {
        // Moving the lock into a local ties its release to the end of this block; left in the
        // member, it would last as long as the thread object.
        zpCTavrelMT::LockedDevice device = std::move(m_device);
        m_result =
            device->ConfigureFPGA(ToAsciiFileName(m_fileName), &zpCWorkerThreadRunner::ReportDeviceProgress,
                                  static_cast<zpCWorkerThread*>(this));
    } // the device is free again before the result is reported
    m_elapsedMs = static_cast<int32_t>(zpPlatform::NowMilliseconds() - start);

    auto* done = new wxCommandEvent(EVT_FPGA_DOWNLOAD_DONE, 0);
    // A nonzero result goes out unchanged; after a zero the event carries the duration instead,
    // such as 1500 for one and a half seconds.
    done->SetInt(m_result != 0 ? m_result : m_elapsedMs);
    wxQueueEvent(m_window, done);
}
