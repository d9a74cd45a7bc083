/*
 * Runs one flash operation on a worker thread and sends its outcome to the dialog as an event. The
 * device stays locked for the whole operation, and the event is queued after success and failure
 * alike.
 */
#include "ThreadFlashProgram.h"

#include "zpCFlashProgramDlg.h"
#include "zpCTavrel.h"

#include <wx/event.h>

#include <cmath>
#include <utility>

ThreadFlashProgram::ThreadFlashProgram(zpCWorkerThreadRunner* runner_, wxEvtHandler* dialog,
                                       const zpCTavrelMT& device, FlashOperationData operation)
    : m_dialog(dialog), m_device(device), m_operation(std::move(operation))
{
    runner = runner_;
}

ThreadFlashProgram::~ThreadFlashProgram() = default;

void ThreadFlashProgram::Run()
{
    wxString message;
    bool success = false;
    try
    {
        zpCTavrelMT::LockedDevice device = m_device.Lock();
        // The callback inverts the answer of ReportProgress and rounds the percentage, so 32.5
        // becomes 33.
        success = RunFlashOperation(
            m_operation, device.get(),
            [this](float percent) { return !ReportProgress(static_cast<int>(std::lround(percent))); },
            &message);
    } // the device is free again before the outcome is reported
    catch (const std::exception& error)
    {
        message = wxString::FromUTF8(error.what());
    }
    // wxQueueEvent takes ownership of the event, so it is not deleted here.
    auto* done = new wxCommandEvent(EVT_FLASH_OPERATION_DONE);
    done->SetInt(success ? 1 : 0);
    done->SetString(message);
    wxQueueEvent(m_dialog, done);
}
