/*
 * Tests how a runner carries a worker operation on its own thread while the window shows progress
 * and offers Cancel. Most tests start a worker that stops at numbered gates, so the test thread
 * fixes how far it has come before it looks at the gauge, the button or the runner. Worker and
 * test meet in one mutex-guarded state block, while progress and completion reach the widgets only
 * when the test pumps the event loop. Later tests send throwing FPGA configurations through the
 * real download thread and check the percent arithmetic.
 */
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>

#include "ThreadFPGADownload.h"
#include "WindowTest.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"
#include "zpCWorkerThread.h"

namespace
{

// A worker operation that reports the steps it is given and waits at a gate in between, so the
// test decides when it moves on.
class GatedThread : public zpCWorkerThread
{
public:
    // Held by shared_ptr from both sides, because the test still reads it after the runner has
    // destroyed the thread object.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        int opened = 0;  // how many gates the test has opened
        int reached = 0; // how many gates the worker has reached
        bool cancelSeen = false;
        bool destroyed = false;
        // Set before the run starts and left alone afterwards, which is why Run reads it without
        // the mutex.
        bool throwInRun = false;
    };

    GatedThread(std::shared_ptr<Shared> shared, bool cancellable, std::vector<int> steps)
        : m_shared(std::move(shared)), m_cancellable(cancellable), m_steps(std::move(steps))
    {
    }
    ~GatedThread() override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->destroyed = true;
        m_shared->cv.notify_all();
    }

    // Gate n stands before report n. With steps {37, 80} the worker waits at gate 1, reports 37,
    // waits at gate 2 and reports 80, so reached == 2 proves that 37 has been reported and 80 has
    // not. A true answer from ReportProgress means cancel and ends the run at once, before the
    // throw below.
    void Run() override
    {
        for (size_t i = 0; i < m_steps.size(); ++i)
        {
            WaitAtGate(static_cast<int>(i) + 1);
            if (ReportProgress(m_steps[i]))
            {
                std::lock_guard<std::mutex> lock(m_shared->mutex);
                m_shared->cancelSeen = true;
                return;
            }
        }
        if (m_shared->throwInRun)
            throw std::runtime_error("worker failed");
    }
    bool CanBeCancelled() const override { return m_cancellable; }

private:
    // Gates are a level and not a pulse: a gate opened before the worker arrives lets it straight
    // through, and opened = 1000 lets it through all of them. The wait releases the mutex, so the
    // test can call Open and Reached meanwhile.
    void WaitAtGate(int gate)
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        m_shared->reached = gate;
        m_shared->cv.notify_all();
        m_shared->cv.wait(lock, [&] { return m_shared->opened >= gate; });
    }

    std::shared_ptr<Shared> m_shared;
    bool m_cancellable;
    std::vector<int> m_steps;
};

class WorkerThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion record belongs to the whole program, so what an earlier test left would
        // spoil the counts here.
        WindowTest::ClearAsserts();
        frame = new wxFrame(nullptr, wxID_ANY, "worker");
        cancel = new wxButton(frame, wxID_CANCEL);
        cancel->Hide();
        gauge = new wxGauge(frame, wxID_ANY, 99);
        gauge->Hide();
        frame->Show();
        runner = std::make_unique<zpCWorkerThreadRunner>(cancel, gauge);
        shared = std::make_shared<GatedThread::Shared>();
    }
    void TearDown() override
    {
        // Must come before the runner goes: its destructor waits for the worker, and a worker
        // still held at a gate would block it forever. The runner goes before the frame because it
        // works on the frame's button and gauge.
        Open(1000);
        runner.reset();
        frame->Destroy();
        // Destroy only schedules the deletion of a top-level window; pumping lets it happen before
        // the next test.
        WindowTest::Pump(20);
    }

    std::unique_ptr<zpCWorkerThread> MakeThread(bool cancellable, std::vector<int> steps)
    {
        auto thread = std::make_unique<GatedThread>(shared, cancellable, std::move(steps));
        thread->runner = runner.get();
        return thread;
    }
    // The maximum keeps a gate from closing again when a smaller number comes later.
    void Open(int gate)
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->opened = std::max(shared->opened, gate);
        shared->cv.notify_all();
    }
    bool Reached(int gate)
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->reached >= gate;
    }
    bool Destroyed()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->destroyed;
    }
    // The event goes straight to the button's handlers and is dealt with before this returns. It
    // doesn't depend on the button being shown or enabled, so the tests check those states
    // themselves.
    void ClickCancel()
    {
        wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
    }

    wxFrame* frame = nullptr;
    wxButton* cancel = nullptr;
    wxGauge* gauge = nullptr;
    std::unique_ptr<zpCWorkerThreadRunner> runner;
    std::shared_ptr<GatedThread::Shared> shared;
};

TEST_F(WorkerThreadTest, ProgressReachesTheGaugeInOrderAndCompletionHidesIt)
{
    runner->Start(MakeThread(false, {37, 80}));
    EXPECT_TRUE(gauge->IsShown());
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_FALSE(cancel->IsShown()) << "a non-cancellable operation offers no Cancel button";

    Open(1);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Reached(2); }));
    // The worker is held at gate 2 here, so 80 cannot replace 37 before the pump sees it.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return gauge->GetValue() == 37; }));
    Open(2);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !gauge->IsShown(); }));
    EXPECT_EQ(gauge->GetValue(), 80) << "progress queued before completion runs before it";
    EXPECT_TRUE(Destroyed());
    EXPECT_FALSE(runner->IsRunning());
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

TEST_F(WorkerThreadTest, CancelIsShownForCancellableWorkAndTheRequestReachesTheWorker)
{
    runner->Start(MakeThread(true, {10, 20, 30}));
    EXPECT_TRUE(cancel->IsShown());
    EXPECT_TRUE(cancel->IsEnabled());

    // Clicked while the worker is held at gate 1, so the request is in place before its first
    // report and steps 20 and 30 are never reached.
    ClickCancel();
    EXPECT_FALSE(cancel->IsEnabled()) << "a second click cannot arrive";
    Open(1);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !gauge->IsShown(); }));
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        EXPECT_TRUE(shared->cancelSeen);
        EXPECT_EQ(shared->reached, 1) << "the worker stopped at its first report";
    }
    EXPECT_FALSE(cancel->IsShown()) << "hidden again on completion";
}

TEST_F(WorkerThreadTest, SecondStartWhileRunningIsRefusedAndLeftToTheCaller)
{
    runner->Start(MakeThread(false, {50}));
    // Shares its state block with the running worker, so the destroyed flag could not tell the two
    // apart; the test asks IsRunning instead.
    auto second = MakeThread(false, {});
    runner->Start(second);
    EXPECT_NE(second, nullptr) << "the caller keeps the refused thread object";
    const auto asserts = WindowTest::RecordedAsserts();
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0], "Can't run more than one thread at once");

    Open(1);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !runner->IsRunning(); }));
    // As soon as the thread object is gone a new operation is accepted, before the completion
    // call has run; the finished thread is joined first.
    auto third = std::make_shared<GatedThread::Shared>();
    // All gates are open from the start, so this run needs no help from the test.
    third->opened = 1000;
    auto thread = std::make_unique<GatedThread>(third, false, std::vector<int>{100});
    thread->runner = runner.get();
    runner->Start(std::move(thread));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !runner->IsRunning(); }));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !gauge->IsShown(); }));
    EXPECT_EQ(WindowTest::RecordedAsserts().size(), 1u) << WindowTest::RecordedAsserts().back();
}

// The completion of a run used to hide the gauge and Cancel button of the run started after it
// when it was served late.
TEST_F(WorkerThreadTest, ALateCompletionOfThePreviousRunLeavesTheNewRunAlone)
{
    auto first = std::make_shared<GatedThread::Shared>();
    first->opened = 1000;
    auto thread = std::make_unique<GatedThread>(first, true, std::vector<int>{100});
    thread->runner = runner.get();
    runner->Start(std::move(thread));
    // Wait without serving events, so that the first run's completion stays queued.
    while (runner->IsRunning())
        std::this_thread::yield();

    runner->Start(MakeThread(true, {40, 60}));
    Open(1);
    // The first run's completion was queued ahead of this progress, so a gauge at 40 shows that it
    // has been served already. The worker then stands at gate 2, which keeps the second run alive
    // for the checks below.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Reached(2) && gauge->GetValue() == 40; }));
    EXPECT_TRUE(gauge->IsShown()) << "the first run's completion hid the second run's gauge";
    EXPECT_TRUE(cancel->IsShown());
    EXPECT_TRUE(cancel->IsEnabled());
    ClickCancel();
    Open(2);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !gauge->IsShown(); }));
    std::lock_guard<std::mutex> lock(shared->mutex);
    EXPECT_TRUE(shared->cancelSeen) << "Cancel reaches the run that is running";
}

TEST_F(WorkerThreadTest, DestroyingTheRunnerAsksToCancelAndWaitsForTheWorker)
{
    runner->Start(MakeThread(true, {10, 20}));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Reached(1); }));
    // The gate has to be opened from another thread, since reset blocks this one. The delay gives
    // reset time to request the cancel first, so that the report of 10 already sees it; without
    // the request the worker would go on to gate 2, which nobody opens.
    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Open(1);
        });
    runner.reset(); // blocks until the operation has ended
    opener.join();
    EXPECT_TRUE(Destroyed());
    std::lock_guard<std::mutex> lock(shared->mutex);
    EXPECT_TRUE(shared->cancelSeen);
}

TEST_F(WorkerThreadTest, AnExceptionEscapingRunIsAssertedAndTheRunnerFinishes)
{
    shared->throwInRun = true;
    // With no steps there is no gate, and Run goes directly to the throw.
    runner->Start(MakeThread(false, {}));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !gauge->IsShown(); }));
    const auto asserts = WindowTest::RecordedAsserts();
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0], "Unhandled exception in zpCWorkerThread");
    EXPECT_TRUE(Destroyed());
}

// A device whose configuration throws, as reading a large bitstream under a memory limit does.
class ThrowingDevice : public zpCTestTavrel
{
public:
    explicit ThrowingDevice(std::function<void()> fail) : zpCTestTavrel("test"), m_fail(std::move(fail)) {}
    int32_t ConfigureFPGA(const uint8_t*, uint32_t, ProgressCallback, void*) override
    {
        m_fail();
        return NoError;
    }

private:
    std::function<void()> m_fail;
};

// A configuration that throws ends as a failed configuration with its text, and the device is
// free again: the window that waits for the end gets it and gives its buttons back.
TEST_F(WorkerThreadTest, AConfigurationThatThrowsEndsAsAFailedOneWithItsText)
{
    const std::string bitstream = WindowTest::TestHome() + "/throwing.bit";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // download thread reads it.
    std::ofstream(bitstream) << "bitstream";
    const struct
    {
        const char* what;
        std::function<void()> fail;
        const char* text;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "not enough memory"},
        {"a standard exception", [] { throw std::length_error("vector::reserve"); }, "vector::reserve"},
        {"anything else", [] { throw 7; }, "unknown error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<ThrowingDevice>(c.fail)));
        wxEvtHandler window;
        std::optional<std::pair<int, wxString>> done;
        window.Bind(EVT_FPGA_DOWNLOAD_DONE,
                    [&](wxCommandEvent& event) { done.emplace(event.GetInt(), event.GetString()); });
        auto thread = std::make_unique<ThreadFPGADownload>(runner.get(), &window, device.Lock(),
                                                           wxString::FromUTF8(bitstream));
        runner->Start(std::move(thread));
        // Both conditions are needed: the done event can arrive while the thread is still ending,
        // and the next case's Start would then be refused.
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return done.has_value() && !runner->IsRunning(); }));
        EXPECT_EQ(done->first, zpCTavrel::Failed);
        EXPECT_EQ(done->second, c.text);
        EXPECT_TRUE(device.TryLock()) << "the device is free again";
    }
    // The exceptions were turned into results before they could leave the thread's Run, unlike the
    // one in the test above.
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

TEST(WorkerThreadPercent, StaysWithinRangeWithoutOverflow)
{
    struct Case
    {
        int64_t total, done;
        int percent;
    };
    // 30'000'000 * 100 is 3'000'000'000, more than a 32-bit int holds, yet the answer must be 75.
    // A total of 0 gives 0 instead of a division by zero, 150 of 100 is held at 100, and -5 at 0.
    for (const Case c : {Case{100, 37, 37}, Case{100, 0, 0}, Case{40'000'000, 30'000'000, 75}, Case{0, 10, 0},
                         Case{100, 150, 100}, Case{100, -5, 0}})
        EXPECT_EQ(zpCWorkerThreadRunner::PercentOf(c.total, c.done), c.percent) << c.total << " " << c.done;
}

} // namespace
