#pragma once
// A long device operation run on a thread of its own, one at a time per owner window, with a
// progress gauge and an optional Cancel button. The worker never touches windows: progress and
// completion reach the GUI thread as calls queued to the Cancel button.

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class wxButton;
class wxGauge;
class wxCommandEvent;
class zpCWorkerThreadRunner;

class zpCWorkerThread
{
public:
    virtual ~zpCWorkerThread() = default;
    // The whole operation, on the worker thread. It posts its own result event before returning.
    virtual void Run() = 0;
    // Whether the operation watches the cancel request (the answer of ReportProgress).
    virtual bool CanBeCancelled() const = 0;

    // Set by the code that makes the thread object.
    zpCWorkerThreadRunner* runner = nullptr;

protected:
    // Shows the percent (0 to 100) on the gauge; true when the user asked to cancel.
    bool ReportProgress(int percent);
};

class zpCWorkerThreadRunner
{
public:
    // Both windows belong to the owner window. A Cancel button hidden now is shown only while a
    // cancellable operation runs.
    zpCWorkerThreadRunner(wxButton* cancelButton, wxGauge* gauge);
    // Asks a running operation to cancel and waits for it to end. Never from the worker itself.
    ~zpCWorkerThreadRunner();

    zpCWorkerThreadRunner(const zpCWorkerThreadRunner&) = delete;
    zpCWorkerThreadRunner& operator=(const zpCWorkerThreadRunner&) = delete;

    // GUI thread. Refused (debug assertion) while another operation runs: the caller keeps the
    // thread object then, which is why it is passed as a reference to the owning pointer.
    void Start(std::unique_ptr<zpCWorkerThread>& thread);
    void Start(std::unique_ptr<zpCWorkerThread>&& thread) { Start(thread); }

    // Worker thread: queue the gauge update; true when cancel was requested.
    bool OnThreadProgress(zpCWorkerThread* thread, int percent);

    // The progress callback of device operations, (total, done, context = the thread object).
    static void ReportDeviceProgress(int total, int done, void* context);
    // done x 100 / total without overflow, kept within 0 to 100; 0 for a total of 0.
    static int PercentOf(int64_t total, int64_t done);

    bool IsRunning() const;

private:
    struct Life; // lets queued calls find out that the runner is gone

    void OnCancel(wxCommandEvent& event);
    void ThreadBody();
    void OnThreadExit(zpCWorkerThread* thread);
    void OnCompleted();

    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::unique_ptr<zpCWorkerThread> m_current;
    wxButton* m_cancel;
    wxGauge* m_gauge;
    bool m_hideCancel;
    bool m_cancelRequested = false;
    // Counts the runs started; progress and completion calls carry the run that queued them.
    uint64_t m_run = 0;
    std::shared_ptr<Life> m_life;
};
