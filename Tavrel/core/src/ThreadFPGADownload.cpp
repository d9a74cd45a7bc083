#include "ThreadFPGADownload.h"

#include "zpCTavrel.h"

#include "platform/clock.h"

#include <wx/event.h>
#include <wx/intl.h>

#include <exception>
#include <new>
#include <utility>

wxDEFINE_EVENT(EVT_FPGA_DOWNLOAD_DONE, wxCommandEvent);

ThreadFPGADownload::ThreadFPGADownload(zpCWorkerThreadRunner* runner_, wxEvtHandler* window,
                                       zpCTavrelMT::LockedDevice device, const wxString& fileName)
    : m_window(window), m_device(std::move(device)), m_fileName(fileName)
{
    runner = runner_;
}

ThreadFPGADownload::~ThreadFPGADownload() = default;

std::string ThreadFPGADownload::FileSystemName(const wxString& fileName)
{
    // The toolkit's own file-name encoding, the one the file dialog and drop target decoded
    // with, so that a path outside ASCII names the same file again. A name that cannot be
    // encoded comes out empty and fails as a file error.
    const wxCharBuffer encoded = fileName.fn_str();
    return encoded.data() ? std::string(encoded.data()) : std::string();
}

wxString ThreadFPGADownload::Configure()
{
    // The lock goes with this call, so the device is free again before the result is reported.
    zpCTavrelMT::LockedDevice device = std::move(m_device);
    m_result = device->ConfigureFPGA(FileSystemName(m_fileName), &zpCWorkerThreadRunner::ReportDeviceProgress,
                                     static_cast<zpCWorkerThread*>(this));
    if (m_result == zpCTavrel::FileError && !device->GetConfigurationFileProblem().empty())
        return m_fileName + ": " + wxString::FromUTF8(device->GetConfigurationFileProblem());
    return wxString();
}

void ThreadFPGADownload::Run()
{
    const uint64_t start = zpPlatform::NowMilliseconds();
    wxString problem;
    // A configuration that throws (a large bitstream read into memory that is not there) is a
    // failed configuration: the window must hear of its end to give its buttons back.
    try
    {
        problem = Configure();
    }
    catch (const std::bad_alloc&)
    {
        m_result = zpCTavrel::Failed;
        problem = _("not enough memory");
    }
    catch (const std::exception& error)
    {
        m_result = zpCTavrel::Failed;
        problem = wxString::FromUTF8(error.what());
    }
    catch (...)
    {
        m_result = zpCTavrel::Failed;
        problem = _("unknown error");
    }
    m_elapsedMs = static_cast<int32_t>(zpPlatform::NowMilliseconds() - start);

    auto* done = new wxCommandEvent(EVT_FPGA_DOWNLOAD_DONE, 0);
    done->SetInt(m_result != 0 ? m_result : m_elapsedMs);
    done->SetString(problem);
    wxQueueEvent(m_window, done);
}
