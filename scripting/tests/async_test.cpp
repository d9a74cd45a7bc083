// Asynchronous calls: one worker per engine, calls in order, callbacks on the worker, a clean stop
// when the engine goes, synchronous calls serialised with the worker on the same state, and a
// queued call that never returns stopped once it keeps another caller waiting too long.

#include "platform/clock.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// What the callbacks saw, filled on the worker thread.
struct Outcomes
{
    std::mutex mutex;
    std::condition_variable changed;
    // One line per finished call in the order the callbacks ran: "ok" or "error" with the message,
    // then the results, separated by spaces.
    std::vector<std::string> seen;

    // Static so that it fits the engine's callback type; the Outcomes object travels as the
    // context pointer and must outlive the calls queued with it.
    static void Record(void* context, const std::string& error, const ScriptValues& results)
    {
        auto* self = static_cast<Outcomes*>(context);
        std::string text = error.empty() ? "ok" : "error " + error;
        // Index 0 of the variant is text; anything else is taken as an integer, so a script
        // function used with this callback may return only those two kinds. std::get would throw
        // on another one.
        for (const ScriptValue& value : results)
            text += " " + (value.index() == 0 ? std::get<std::string>(value)
                                              : std::to_string(std::get<int64_t>(value)));
        std::lock_guard lock(self->mutex);
        self->seen.push_back(text);
        self->changed.notify_all();
    }

    // Waits for the worker; the cap only keeps a broken build from hanging the test run.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        // Gives false when the time runs out. More outcomes than asked for also satisfy it, so
        // tests that care about the exact number compare Seen() afterwards.
        return changed.wait_for(lock, 20s, [&] { return seen.size() >= count; });
    }

    std::vector<std::string> Seen()
    {
        // Returns a copy made under the lock, as the worker may still be adding entries.
        std::lock_guard lock(mutex);
        return seen;
    }
};

// A gate a script can wait at: lets a test hold the worker inside a running call.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the worker once the script has arrived, while open is set by the test to let it go
    // on; both are guarded by the mutex.
    bool entered = false;
    bool open = false;
};
// A plain Lua C function gets no context pointer, so the gate is reached through this global. A
// test sets it before the script can call waitAtGate.
Gate* g_gate = nullptr;

int WaitAtGate(lua_State*)
{
    std::unique_lock lock(g_gate->mutex);
    g_gate->entered = true;
    g_gate->changed.notify_all();
    // Blocks inside the running script call, which keeps the worker busy. Waiting gives up the
    // mutex, so the test can take it to read entered and set open.
    g_gate->changed.wait(lock, [] { return g_gate->open; });
    return 0;
}

TEST(AsyncCalls, RunOneAtATimeInOrderWithTheirCallbacks)
{
    zpCTavrel device;
    zpCLuaScriptEngine engine(&device);
    engine.LoadScript("s", "order = ''\n"
                           "function step(name) order = order .. name return order end");
    Outcomes outcomes;
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "step", {std::string("A")});
    // No such function exists in the script; its error must arrive in its place in the order and
    // must not keep the later calls from running.
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "missing", {});
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "step", {std::string("B")});
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "step", {std::string("C")});
    ASSERT_TRUE(outcomes.WaitFor(4));
    // "ok AB" shows that B ran after A on the same Lua state, with the failed call between them
    // leaving the variable alone.
    EXPECT_EQ(outcomes.Seen(),
              (std::vector<std::string>{"ok A", "error Function \"missing\" not found.", "ok AB", "ok ABC"}));
}

// An engine whose test can see when its destruction has begun to stop the worker.
class ObservedEngine : public zpCLuaScriptEngine
{
public:
    using zpCLuaScriptEngine::HasWorker;
    using zpCLuaScriptEngine::zpCLuaScriptEngine;
};

TEST(AsyncCalls, DestroyingTheEngineFinishesTheRunningCallAndDropsTheQueue)
{
    Gate gate;
    g_gate = &gate;
    zpCTavrel device;
    auto engine = std::make_unique<ObservedEngine>(&device);
    lua_register(engine->GetLuaState(), "waitAtGate", WaitAtGate);
    engine->LoadScript("s",
                       "function held() waitAtGate() return 'held' end\nfunction later() return 'later' end");
    Outcomes outcomes;
    engine->RunFunctionAsync(Outcomes::Record, &outcomes, "held", {});
    engine->RunFunctionAsync(Outcomes::Record, &outcomes, "later", {});
    engine->RunFunctionAsync(Outcomes::Record, &outcomes, "later", {});
    {
        // Without this wait the engine could be destroyed before the worker has taken up the first
        // call, and that one might be dropped as well.
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    // reset() clears the unique_ptr before it runs the destructor, so the loop below needs a
    // pointer of its own to reach the engine.
    ObservedEngine* going = engine.get();
    std::thread destroyer([&] { engine.reset(); });
    // The held call may end only once the destructor has taken the worker away: then the queued
    // calls are dropped rather than run. The destructor is blocked joining the worker until the
    // gate opens, so the engine is still there to ask.
    while (going->HasWorker())
        std::this_thread::yield();
    {
        // Changed under the mutex, so the worker cannot check the old value and then miss the
        // notification.
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    destroyer.join();
    EXPECT_EQ(engine, nullptr);
    // The two calls to later() were still queued at the time of destruction and leave no outcome,
    // not even an error.
    EXPECT_EQ(outcomes.Seen(), (std::vector<std::string>{"ok held"}));
    g_gate = nullptr;
}

TEST(AsyncCalls, AThrowingCallbackIsLoggedAndTheWorkerGoesOn)
{
    zpCTavrel device;
    zpCLuaScriptEngine engine(&device);
    engine.LoadScript("s", "function f() return 1 end");
    Outcomes outcomes;
    // Capture has to start before the first call is queued, as the worker may run it at once.
    testing::internal::CaptureStderr();
    engine.RunFunctionAsync([](void*, const std::string&, const ScriptValues&)
                            { throw std::runtime_error("x"); },
                            nullptr, "f", {});
    // Calls run in order, so once this one has reported, the warning about the earlier callback
    // has been written and the log can be read.
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "f", {});
    ASSERT_TRUE(outcomes.WaitFor(1));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WRN: Unexpected exception in async scripting thread: x"), std::string::npos) << log;
    EXPECT_EQ(outcomes.Seen(), (std::vector<std::string>{"ok 1"}));
}

TEST(AsyncCalls, SynchronousCallsAreSerialisedWithTheWorker)
{
    zpCTavrel device;
    zpCLuaScriptEngine engine(&device);
    engine.LoadScript("s",
                      "n = 0\n"
                      "function bump() local t = {} for i = 1, 50 do t[i] = i end n = n + 1 return n end\n"
                      "function count() return n end");
    Outcomes outcomes;
    constexpr int kCalls = 200;
    for (int i = 0; i < kCalls; ++i)
        engine.RunFunctionAsync(Outcomes::Record, &outcomes, "bump", {});
    ScriptValues results;
    // Runs while the worker may still be busy with the queued calls. Both sides raise the same n,
    // so two calls overlapping on the state could lose an increment or damage it.
    for (int i = 0; i < kCalls; ++i)
        engine.RunFunction(results, "bump", {});
    // The final count is read only after the queue is finished, as a synchronous call may run
    // ahead of queued ones.
    ASSERT_TRUE(outcomes.WaitFor(kCalls));
    engine.RunFunction(results, "count", {});
    // 200 queued and 200 synchronous calls, each adding one, make 400.
    EXPECT_EQ(std::get<int64_t>(results.at(0)), 2 * kCalls);
}

TEST(AsyncCalls, EnginesOfDifferentThreadsShareTheTypeTablesSafely)
{
    std::vector<std::thread> threads;
    std::mutex mutex;
    int good = 0;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                zpCTavrel device;
                // Each thread has its own device and engine, so what the threads have in common is
                // the module description and its type table.
                std::unique_ptr<zpCScriptEngine> engine = CreateLuaScriptEngine(device);
                engine->LoadScript("s", "function f(b) return b, swig_type(zpTR) end");
                zpBuffer buffer(8);
                int ok = 0;
                for (int i = 0; i < 50; ++i)
                {
                    ScriptValues results;
                    engine->RunFunction(results, "f", {buffer});
                    // The sum counts a round only if both hold: the buffer came back sharing its
                    // storage, not as a copy of the bytes, and the device's type name was found.
                    ok += std::get<zpBuffer>(results.at(0)).SharesStorageWith(buffer) &&
                          std::get<std::string>(results.at(1)) == "zpCTavrel *";
                }
                std::lock_guard lock(mutex);
                good += ok;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads of 50 rounds each.
    EXPECT_EQ(good, 200);
}

// An engine whose stop a test can call, as the destructors of the engine classes do.
class StoppableEngine : public zpCLuaScriptEngine
{
public:
    using zpCLuaScriptEngine::zpCLuaScriptEngine;
    using zpCScriptEngineAsyncThread::HasWorker;
    using zpCScriptEngineAsyncThread::StopWorker;
};

TEST(AsyncCalls, AStoppedEngineTakesNoFurtherCallsAndStartsNoNewWorker)
{
    zpCTavrel device;
    StoppableEngine engine(&device);
    engine.LoadScript("s", "function f() return 1 end");
    Outcomes outcomes;
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "f", {});
    // Makes sure that a worker was really started and has done its work, so the checks after the
    // stop mean something.
    ASSERT_TRUE(outcomes.WaitFor(1));
    engine.StopWorker();
    EXPECT_FALSE(engine.HasWorker());
    // The call is dropped without its callback being run, which the final comparison confirms.
    engine.RunFunctionAsync(Outcomes::Record, &outcomes, "f", {});
    EXPECT_FALSE(engine.HasWorker()) << "a call after the stop restarted the worker";
    // A second stop must be harmless, because the destructors will stop the worker once more after
    // the test.
    engine.StopWorker();
    EXPECT_EQ(outcomes.Seen(), (std::vector<std::string>{"ok 1"}));
}

TEST(AsyncCalls, FirstCallsFromSeveralThreadsShareOneWorker)
{
    // Each round uses a new engine, since only its first calls can compete to start the worker;
    // repeating gives a race more chances to show.
    for (int round = 0; round < 20; ++round)
    {
        zpCTavrel device;
        StoppableEngine engine(&device);
        engine.LoadScript("s", "function f(n) return n end");
        Outcomes outcomes;
        std::vector<std::thread> callers;
        // The thread number is captured by value because the loop changes it while earlier threads
        // may still be starting.
        for (int64_t t = 0; t < 4; ++t)
            callers.emplace_back([&, t] { engine.RunFunctionAsync(Outcomes::Record, &outcomes, "f", {t}); });
        for (std::thread& caller : callers)
            caller.join();
        ASSERT_TRUE(outcomes.WaitFor(4)) << "a call was lost with a second worker, round " << round;
        EXPECT_EQ(outcomes.Seen().size(), 4u);
    }
}

// Calls that never return while another caller waits for the engine. Virtual time runs on a
// thread of its own, as it would while the caller waits; it only ever moves forward.
class NeverReturningCalls : public testing::Test
{
protected:
    // The clock is declared before useClock, so it exists by the time useClock is given it.
    NeverReturningCalls() : useClock(clock)
    {
        engine = std::make_unique<zpCLuaScriptEngine>(&device);
        lua_register(engine->GetLuaState(), "entered", Entered);
        s_self = this;
    }

    // The engine goes first, while virtual time may still be running: its destructor can be
    // waiting for a call that ends only when enough virtual time has passed. Stopping the ticker
    // first could leave it waiting for good. s_self is cleared last, as a script may use it until
    // the engine is gone.
    ~NeverReturningCalls() override
    {
        engine.reset();
        StopTime();
        s_self = nullptr;
    }

    // The scripts call this as entered() just before they start looping. It finds the running test
    // through s_self, having no context argument.
    static int Entered(lua_State*)
    {
        std::lock_guard lock(s_self->mutex);
        s_self->entered = true;
        s_self->changed.notify_all();
        return 0;
    }

    // Waits until the queued call has begun; the cap only keeps a broken build from hanging.
    bool WaitUntilEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return entered; });
    }

    // Needs timeStops to be false and no ticker running; assigning to a std::thread that is still
    // joinable ends the program.
    void RunTime()
    {
        ticker = std::thread(
            [this]
            {
                while (!timeStops)
                {
                    // Virtual time moves on by 250 for each short real sleep, so the tests need
                    // not sit out the engine's limit in real time.
                    clock.Advance(250);
                    std::this_thread::sleep_for(1ms);
                }
            });
    }

    // May be called again after the thread has been joined, as happens when a test stops time
    // itself and the destructor follows. The flag stays set, so running time again needs it
    // cleared first.
    void StopTime()
    {
        timeStops = true;
        if (ticker.joinable())
            ticker.join();
    }

    static inline NeverReturningCalls* s_self = nullptr;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
    zpCTavrel device;
    // Declared after the clock and the device, so it would be destroyed before them even without
    // the explicit reset.
    std::unique_ptr<zpCLuaScriptEngine> engine;
    Outcomes outcomes;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    // Atomic because the ticker reads it without taking the mutex.
    std::atomic<bool> timeStops{false};
    std::thread ticker;
};

const char* kStopped = "stopped after keeping the script engine busy for 5000 ms";

TEST_F(NeverReturningCalls, AreStoppedForAWaitingSynchronousCallAndTheEngineGoesOn)
{
    // The three bodies differ in how hard they are to stop. The second catches each error and
    // starts over, so an error raised only once would not end it. The third loops inside a
    // coroutine, which has a lua_State of its own that the stop has to reach.
    const struct
    {
        const char* label;
        const char* body;
    } cases[] = {
        {"a plain loop", "while true do end"},
        {"a loop that catches every error", "while true do pcall(function() while true do end end) end"},
        {"a coroutine made by the call", "coroutine.wrap(function() while true do end end)()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new engine for each case keeps one stopped call from affecting the next. Replacing the
        // pointer destroys the old engine, so no worker is left that could touch entered or
        // outcomes while they are reset below.
        engine = std::make_unique<zpCLuaScriptEngine>(&device);
        lua_register(engine->GetLuaState(), "entered", Entered);
        entered = false;
        outcomes.seen.clear();
        engine->LoadScript("s", std::string("function spin() entered() ") + c.body +
                                    " end\nfunction answer() return 42 end");
        engine->RunFunctionAsync(Outcomes::Record, &outcomes, "spin", {});
        // spin() must be running before the synchronous call is made; otherwise answer() might get
        // the engine first and nobody would wait.
        ASSERT_TRUE(WaitUntilEntered());
        RunTime();
        ScriptValues results;
        // This is the waiting caller: it can return only after spin() has been stopped, and it
        // must then work normally on the same engine.
        engine->RunFunction(results, "answer", {});
        StopTime();
        // Cleared for the next case, whose ticker would otherwise end at once and leave its caller
        // waiting.
        timeStops = false;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(std::get<int64_t>(results[0]), 42);
        ASSERT_TRUE(outcomes.WaitFor(1));
        const std::string error = outcomes.Seen().at(0);
        // rfind with position 0 looks only at the start of the text, so this asks whether the
        // message begins with that prefix.
        EXPECT_EQ(error.rfind("error Running function spin() failed: run-time error (", 0), 0u) << error;
        EXPECT_NE(error.find(kStopped), std::string::npos) << error;

        engine->RunFunctionAsync(Outcomes::Record, &outcomes, "answer", {});
        ASSERT_TRUE(outcomes.WaitFor(2));
        EXPECT_EQ(outcomes.Seen().at(1), "ok 42") << "the worker goes on with the next call";
    }
}

TEST_F(NeverReturningCalls, AreStoppedWhenTheEngineIsDestroyed)
{
    engine->LoadScript("s", "function spin() entered() while true do end end\nfunction later() return 1 end");
    engine->RunFunctionAsync(Outcomes::Record, &outcomes, "spin", {});
    engine->RunFunctionAsync(Outcomes::Record, &outcomes, "later", {});
    ASSERT_TRUE(WaitUntilEntered());
    RunTime();
    // Here the destructor itself is the waiting caller. Time has to be running by now, or the loop
    // would never be stopped and this line would not return.
    engine.reset();
    // No WaitFor is needed: the worker has ended with the engine, so nothing can be added any
    // more.
    const std::vector<std::string> seen = outcomes.Seen();
    ASSERT_EQ(seen.size(), 1u) << "the queued call is dropped";
    EXPECT_NE(seen[0].find(kStopped), std::string::npos) << seen[0];
}

TEST_F(NeverReturningCalls, ALongCallNobodyWaitsForIsNotStopped)
{
    engine->LoadScript("s",
                       "function count(n) entered() local k = 0 for i = 1, n do k = k + 1 end return k end");
    // Time runs from before the call, so it has every chance to pass the limit while count() is
    // working.
    RunTime();
    engine->RunFunctionAsync(Outcomes::Record, &outcomes, "count", {int64_t{3000000}});
    // Waits on the outcomes and not on the engine, so by the engine's reckoning no caller is being
    // held up.
    ASSERT_TRUE(outcomes.WaitFor(1));
    // The full count shows that the loop ran to its end and was not cut short.
    EXPECT_EQ(outcomes.Seen(), (std::vector<std::string>{"ok 3000000"}));
}

} // namespace
