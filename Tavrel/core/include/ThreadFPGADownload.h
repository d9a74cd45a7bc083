#pragma once

#include "zpCTavrelMT.h"
#include "zpCWorkerThread.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <cstdint>
#include <string>

// Posted by the FPGA configuration thread: the integer is the device's error code (negative) or
// the elapsed milliseconds.
wxDECLARE_EVENT(EVT_FPGA_DOWNLOAD_DONE, wxCommandEvent);

// Configures the FPGA from a bitstream file on the worker thread. It holds the device lock from
// the moment it is made until the configuration returns, and posts the outcome to its window as
// EVT_FPGA_DOWNLOAD_DONE: the device's error code, or the elapsed milliseconds on success; for a
// file that could not be read, its text is the file's name and why. A configuration that throws
// ends as a failed one (Failed), its text what went wrong.
class ThreadFPGADownload : public zpCWorkerThread
{
public:
    ThreadFPGADownload(zpCWorkerThreadRunner* runner, wxEvtHandler* window, zpCTavrelMT::LockedDevice device,
                       const wxString& fileName);
    ~ThreadFPGADownload() override;

    void Run() override;
    bool CanBeCancelled() const override { return false; }

    // The file name as the device layer opens it: the bytes the file system knows it by.
    static std::string FileSystemName(const wxString& fileName);

private:
    // Configures with the device held; what is wrong with the file for a FileError, else "".
    wxString Configure();

    wxEvtHandler* m_window;
    zpCTavrelMT::LockedDevice m_device;
    wxString m_fileName;
    int32_t m_result = 0;
    int32_t m_elapsedMs = 0;
};
