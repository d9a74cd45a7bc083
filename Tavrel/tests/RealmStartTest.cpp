#include <gtest/gtest.h>

#include <wx/scrolwin.h>
#include <wx/weakref.h>

#include <functional>
#include <thread>

#include "TavrelApp.h"
#include "TavrelAppManager.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"

namespace
{

class RealmStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
    }
    void TearDown() override
    {
        frame->Destroy();
        WindowTest::Pump(20);
    }
    TavrelFrame* frame = nullptr;
};

TEST_F(RealmStartTest, TestRealmStartsWithAWindowForItsDevice)
{
    std::vector<zpCDeviceWindow*> windows;
    EXPECT_TRUE(frame->StartUsingRealm("test", &windows));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(frame->devices.count("test"), 1u);
    frame->ShowNewDeviceWindows(windows);
    WindowTest::Pump(20);
    EXPECT_FALSE(frame->GetPlaceholder()->IsShown());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(RealmStartTest, UnknownRealmIsAnErrorAndLeavesNoManager)
{
    EXPECT_FALSE(frame->StartUsingRealm("Test"));
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Failed to retrieve the available devices: Unknown device realm."),
        1);
    frame->ScanUSB(); // still works without a manager
}

TEST_F(RealmStartTest, RemovalOfADeviceWithoutWindowIsOnlyADebugNote)
{
    int announced = 0;
    frame->deviceRemoved.connect([&](const std::string&) { ++announced; });
    frame->OnDeviceRemoved("1712000ABC");
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

// The device windows in the frame's stack, whether listed or on their way out.
size_t DeviceWindowsInStack(TavrelFrame* frame)
{
    size_t count = 0;
    for (wxWindow* child : frame->GetDeviceStack()->GetChildren())
        count += dynamic_cast<zpCDeviceWindow*>(child) ? 1 : 0;
    return count;
}

// A burst of reports of the board "test" from a thread of a realm's own, as a link that flaps
// gives them, all made before the GUI thread has its turn.
void ReportFromAnotherThread(TavrelFrame* frame, const std::function<void(TavrelAppManager&)>& report)
{
    TavrelAppManager realm(frame, "test");
    std::thread reporter([&] { report(realm); });
    reporter.join();
    wxTheApp->ProcessPendingEvents();
}

TEST_F(RealmStartTest, ABurstOfReportsOfOneBoardBuildsAWindowOnlyForABoardThatIsThere)
{
    struct Case
    {
        const char* what;
        std::function<void(TavrelAppManager&)> report;
        bool there;     // a window at the end
        bool newWindow; // another window than before
    };
    const Case cases[] = {
        {"gone and back 2,000 times",
         [](TavrelAppManager& realm)
         {
             for (int i = 0; i < 2000; ++i)
             {
                 realm.OnDeviceRemoved("test");
                 realm.OnDeviceAdded("test");
             }
         },
         true, true},
        {"back and gone 2,000 times",
         [](TavrelAppManager& realm)
         {
             for (int i = 0; i < 2000; ++i)
             {
                 realm.OnDeviceAdded("test");
                 realm.OnDeviceRemoved("test");
             }
         },
         false, false},
        {"arrived again 2,000 times",
         [](TavrelAppManager& realm)
         {
             for (int i = 0; i < 2000; ++i)
                 realm.OnDeviceAdded("test");
         },
         true, false},
    };
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("test", &windows));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (frame->devices.count("test") == 0)
            frame->OnDeviceAdded("test");
        WindowTest::Pump(20);
        ASSERT_EQ(DeviceWindowsInStack(frame), 1u);
        wxWeakRef<zpCDeviceWindow> before(frame->devices["test"]);
        int removals = 0;
        boost::signals2::scoped_connection counting =
            frame->deviceRemoved.connect([&](const std::string&) { ++removals; });

        ReportFromAnotherThread(frame, c.report);

        // No idle time has come: a window that went is gone already.
        EXPECT_EQ(removals, c.newWindow || !c.there ? 1 : 0);
        EXPECT_EQ(frame->devices.count("test"), c.there ? 1u : 0u);
        EXPECT_EQ(DeviceWindowsInStack(frame), c.there ? 1u : 0u);
        EXPECT_EQ(before.get() == nullptr, c.newWindow || !c.there);
    }
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(RealmStartTest, ReportsOfARealmThatIsGoneBeforeTheirTurnAreDropped)
{
    ASSERT_TRUE(frame->StartUsingRealm("test"));
    frame->OnDeviceRemoved("test");
    {
        TavrelAppManager realm(frame, "test");
        std::thread reporter([&] { realm.OnDeviceAdded("test"); });
        reporter.join();
    }
    WindowTest::Pump(20);
    EXPECT_EQ(frame->devices.count("test"), 0u);
    EXPECT_EQ(DeviceWindowsInStack(frame), 0u);
}

// Quitting while a realm's reports still wait for their turn: the remote realm reports its
// boards from a thread of its own, and the frame closes after some of them have been delivered,
// or none. What was still on its way builds no window on the frame that is going.
TEST_F(RealmStartTest, AFrameThatClosesWhileReportsWaitRunsNoneOfThem)
{
    setenv("zpTEST_DEVICES_NUM", "40", 1);
    WindowTest::ClearGtkWarnings();
    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        auto* closing = new TavrelFrame;
        ASSERT_TRUE(closing->Create());
        closing->Show();
        ASSERT_TRUE(closing->StartUsingRealm("troip://board-server:1"));
        EXPECT_EQ(closing->devices.size(), 0u) << "the reports wait for the GUI thread";
        // One queued call each, and each builds a window.
        const size_t delivered = static_cast<size_t>(round % 8 * 3);
        while (closing->devices.size() < delivered)
            static_cast<wxEvtHandler*>(closing)->ProcessPendingEvents();
        wxWeakRef<TavrelFrame> gone(closing);
        closing->Close(true);
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return !gone; }));
    }
    unsetenv("zpTEST_DEVICES_NUM");
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

} // namespace
