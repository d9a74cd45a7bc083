#pragma once
// Runs one flash operation of the flash programming dialog on the worker thread: it takes the
// device lock (waiting for whoever holds it), runs the flash engine, frees the device and posts
// EVT_FLASH_OPERATION_DONE to the dialog.

#include "FlashOperation.h"
#include "zpCTavrelMT.h"
#include "zpCWorkerThread.h"

class wxEvtHandler;

class ThreadFlashProgram : public zpCWorkerThread
{
public:
    ThreadFlashProgram(zpCWorkerThreadRunner* runner, wxEvtHandler* dialog, const zpCTavrelMT& device,
                       FlashOperationData operation);
    ~ThreadFlashProgram() override;

    void Run() override;
    bool CanBeCancelled() const override { return true; }

private:
    wxEvtHandler* m_dialog;
    zpCTavrelMT m_device;
    FlashOperationData m_operation;
};
