#include "zpCWorkerThread.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/debug.h>
#include <wx/gauge.h>

struct zpCWorkerThreadRunner::Life
{
    zpCWorkerThreadRunner* runner;
};

bool zpCWorkerThread::ReportProgress(int percent)
{
    return runner ? runner->OnThreadProgress(this, percent) : false;
}

zpCWorkerThreadRunner::zpCWorkerThreadRunner(wxButton* cancelButton, wxGauge* gauge)
    : m_cancel(cancelButton), m_gauge(gauge), m_hideCancel(!cancelButton->IsShown()),
      m_life(std::make_shared<Life>(Life{this}))
{
}

zpCWorkerThreadRunner::~zpCWorkerThreadRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current)
            m_cancelRequested = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    m_current.reset();
    // Progress and completion calls still queued find no runner and do nothing.
    m_life->runner = nullptr;
}

bool zpCWorkerThreadRunner::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current != nullptr;
}

void zpCWorkerThreadRunner::Start(std::unique_ptr<zpCWorkerThread>& thread)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current)
        {
            wxFAIL_MSG("Can't run more than one thread at once");
            return;
        }
        m_current = std::move(thread);
        m_cancelRequested = false;
        // Calls the previous run queued and that are not yet served belong to it, not to this run.
        ++m_run;
    }
    const bool cancellable = m_current->CanBeCancelled();

    m_gauge->SetValue(0);
    m_gauge->Show();
    // The previous run's completion may not have been served yet: its button binding goes now.
    m_cancel->Unbind(wxEVT_BUTTON, &zpCWorkerThreadRunner::OnCancel, this);
    if (cancellable)
    {
        m_cancel->Bind(wxEVT_BUTTON, &zpCWorkerThreadRunner::OnCancel, this);
        m_cancel->Enable();
        if (m_hideCancel)
            m_cancel->Show();
    }
    else if (m_hideCancel)
        m_cancel->Hide();
    if (m_gauge->GetParent())
        m_gauge->GetParent()->Layout();

    // The previous operation has finished its work (no thread object is current), so this
    // join returns at once.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread(&zpCWorkerThreadRunner::ThreadBody, this);
}

void zpCWorkerThreadRunner::OnCancel(wxCommandEvent&)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelRequested = true;
    }
    m_cancel->Disable();
}

bool zpCWorkerThreadRunner::OnThreadProgress(zpCWorkerThread* thread, int percent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wxASSERT_MSG(thread == m_current.get(), "Called by a wrong thread object?");
    std::weak_ptr<Life> life = m_life;
    const uint64_t run = m_run;
    m_cancel->CallAfter(
        [life, run, percent]
        {
            auto alive = life.lock();
            if (!alive || !alive->runner || alive->runner->m_run != run)
                return;
            // The device window's gauge ends at 99, the reports at 100.
            wxGauge* gauge = alive->runner->m_gauge;
            gauge->SetValue(std::min(percent, gauge->GetRange()));
        });
    return m_cancelRequested;
}

void zpCWorkerThreadRunner::ReportDeviceProgress(int total, int done, void* context)
{
    auto* thread = static_cast<zpCWorkerThread*>(context);
    if (thread && thread->runner)
        thread->runner->OnThreadProgress(thread, PercentOf(total, done));
}

int zpCWorkerThreadRunner::PercentOf(int64_t total, int64_t done)
{
    if (total <= 0)
        return 0;
    const int64_t percent = done * 100 / total;
    return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

void zpCWorkerThreadRunner::ThreadBody()
{
    zpCWorkerThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = m_current.get();
    }
    try
    {
        thread->Run();
    }
    catch (...)
    {
        wxFAIL_MSG("Unhandled exception in zpCWorkerThread");
    }
    OnThreadExit(thread);
}

void zpCWorkerThreadRunner::OnThreadExit(zpCWorkerThread* thread)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    wxASSERT_MSG(thread == m_current.get(), "Called by a wrong thread object?");
    // Destroyed here, on the worker thread: this is where a thread object lets go of what it
    // holds (a device lock guard, for one).
    m_current.reset();
    std::weak_ptr<Life> life = m_life;
    const uint64_t run = m_run;
    m_cancel->CallAfter(
        [life, run]
        {
            auto alive = life.lock();
            if (alive && alive->runner && alive->runner->m_run == run)
                alive->runner->OnCompleted();
        });
}

void zpCWorkerThreadRunner::OnCompleted()
{
    if (m_hideCancel)
        m_cancel->Hide();
    m_cancel->Unbind(wxEVT_BUTTON, &zpCWorkerThreadRunner::OnCancel, this);
    m_gauge->Hide();
    if (m_gauge->GetParent())
        m_gauge->GetParent()->Layout();
}
