// The main frame's device windows following the devices of the test realm as they come and go.

#include "DeviceWindowControls.h"
#include "TavrelApp.h"
#include "TavrelAppManager.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceColorPool.h"
#include "zpCDeviceDialog.h"
#include "zpCDeviceWindow.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace
{

class DeviceListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("zpTEST_DEVICES_NUM", "2", 1);
        WindowTest::ClearLog();
        zpCDeviceColorPool::Reset();
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
        frame->Show();
    }
    void TearDown() override
    {
        if (frame)
            frame->Close(true);
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
        unsetenv("zpTEST_DEVICES_NUM");
    }

    void StartTestRealm()
    {
        std::vector<zpCDeviceWindow*> windows;
        ASSERT_TRUE(frame->StartUsingRealm("test", &windows));
        ASSERT_EQ(windows.size(), 3u);
        frame->ShowNewDeviceWindows(windows);
        ASSERT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                for (zpCDeviceWindow* window : windows)
                    if (!window->IsShown())
                        return false;
                return true;
            }));
    }

    TavrelFrame* frame = nullptr;
};

TEST_F(DeviceListTest, TestRealmOpensAWindowPerDeviceEachWithItsColour)
{
    StartTestRealm();
    ASSERT_EQ(frame->devices.size(), 3u);
    EXPECT_FALSE(frame->GetPlaceholder()->IsShown());
    // The placeholder was made first and holds Red.
    const wxColour colours[] = {wxColour(255, 165, 0), wxColour(0, 255, 0), wxColour(255, 255, 0)};
    int i = 0;
    for (const char* serial : {"test", "test2", "test3"})
    {
        ASSERT_EQ(frame->devices.count(serial), 1u) << serial;
        zpCDeviceWindow* window = frame->devices[serial];
        EXPECT_EQ(window->GetParent(), frame->GetDeviceStack());
        EXPECT_EQ(window->GetSerialNumber(), serial);
        EXPECT_EQ(window->GetDeviceColor(), colours[i++]) << serial;
        EXPECT_TRUE(window->GetTimer(zpCDeviceWindow::SensorsTimerId).IsRunning());
    }
}

TEST_F(DeviceListTest, SensorFollowsTheDeviceEverySecond)
{
    StartTestRealm();
    wxStaticText* value = Controls(frame->devices["test"]).SensorValues().at(0);
    const wxString first = value->GetLabel();
    // The simulated temperature moves a quarter degree at every reading.
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return value->GetLabel() != first; }, 2500)) << first;
}

TEST_F(DeviceListTest, ClosingTheFrameReturnsEveryColour)
{
    StartTestRealm();
    frame->Close(true);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); }));
    for (const auto& entry : zpCDeviceColorPool::GetTable())
        EXPECT_TRUE(zpCDeviceColorPool::IsAvailable(
            wxColour(entry.packed & 0xFF, (entry.packed >> 8) & 0xFF, entry.packed >> 16)))
            << entry.name;
    frame = nullptr;
}

TEST_F(DeviceListTest, RemovalFromAnotherThreadClosesTheWindowOnTheGuiThread)
{
    StartTestRealm();
    wxWeakRef<zpCDeviceWindow> window(frame->devices["test2"]);
    TavrelAppManager reporter(frame, "test");
    std::thread realm([&] { reporter.OnDeviceRemoved("test2"); });
    realm.join();
    EXPECT_EQ(frame->devices.count("test2"), 1u) << "nothing happens off the GUI thread";
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !window; }));
    EXPECT_EQ(frame->devices.count("test2"), 0u);
    EXPECT_TRUE(zpCDeviceColorPool::IsAvailable(wxColour(0, 255, 0)));
    EXPECT_EQ(frame->devices.size(), 2u);
}

TEST_F(DeviceListTest, LastRemovalBringsThePlaceholderBack)
{
    StartTestRealm();
    for (const char* serial : {"test", "test2", "test3"})
        frame->OnDeviceRemoved(serial);
    EXPECT_TRUE(frame->devices.empty());
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return frame->GetPlaceholder()->IsShown(); }));

    wxLog::SetLogLevel(wxLOG_Debug);
    frame->OnDeviceRemoved("test");
    wxLog::SetLogLevel(wxLOG_Info);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Debug, "Spurious device removed notification for \"test\""), 1);
}

TEST_F(DeviceListTest, ArrivalOfAListedDeviceKeepsItsWindow)
{
    StartTestRealm();
    wxWeakRef<zpCDeviceWindow> window(frame->devices["test"]);
    wxLog::SetLogLevel(wxLOG_Debug);
    frame->OnDeviceAdded("test");
    wxLog::SetLogLevel(wxLOG_Info);
    WindowTest::Pump(20);
    ASSERT_TRUE(window);
    EXPECT_EQ(frame->devices["test"], window.get());
    EXPECT_EQ(frame->devices.size(), 3u);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Debug, "\"test\""), 1);

    // Its removal is still announced and closes that window.
    frame->OnDeviceRemoved("test");
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !window; }));
}

TEST_F(DeviceListTest, UnknownDeviceIsReportedAndLeftOut)
{
    StartTestRealm();
    frame->OnDeviceAdded("test9");
    EXPECT_EQ(frame->devices.count("test9"), 0u);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Opening device with serial number \"test9\" failed."), 1);
}

class ToolDialog : public zpCDeviceDialog
{
public:
    ToolDialog(wxWindow* parent) : zpCDeviceDialog("test3", parent, "Tool", "Apply") {}
    wxString GetDisconnectedMessage() const override { return "It cannot be changed any more."; }
    using zpCDeviceDialog::Subscribe;
    using zpCDeviceDialog::Unsubscribe;
};

TEST_F(DeviceListTest, DialogBoundToARemovedDeviceShowsItsDisconnectedPage)
{
    StartTestRealm();
    auto* dialog = new ToolDialog(frame);
    dialog->Subscribe(frame->deviceRemoved);
    wxModalDialogHook::CallEnter(dialog); // as its modal run would
    frame->OnDeviceRemoved("test3");
    EXPECT_FALSE(dialog->FindWindow(wxID_OK)->IsEnabled());
    wxModalDialogHook::CallExit(dialog);
    dialog->Unsubscribe();
    dialog->Destroy();
}

} // namespace

// With many boards the stack grew taller than the screen and the lower windows could not be
// reached.
TEST_F(DeviceListTest, AStackTallerThanTheScreenScrollsToItsLastWindow)
{
    setenv("zpTEST_DEVICES_NUM", "15", 1);
    WindowTest::ClearGtkWarnings();
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("test", &windows));
    ASSERT_EQ(windows.size(), 16u);
    frame->ShowNewDeviceWindows(windows);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return windows.back()->IsShown(); }));
    // Under a window manager the frame learns how tall its decorations are only once the manager
    // has framed it, which takes longer on a loaded desktop; the fits made before that must not
    // leave the frame taller than the screen by the title bar. The stack takes its new height
    // once the screen has given the frame its size.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));

    const wxRect screen = wxDisplay(0u).GetClientArea();
    int stackHeight = 0;
    for (zpCDeviceWindow* window : windows)
        stackHeight += window->GetSize().y;
    ASSERT_GT(stackHeight, screen.height) << "the test needs a stack taller than the screen";
    EXPECT_LE(frame->GetSize().y, screen.height);

    wxScrolledWindow* stack = frame->GetDeviceStack();
    EXPECT_GE(stack->GetVirtualSize().y, stackHeight);
    // Scrolled to its end, as often as the user would press the key, until the children have
    // taken their places: a stack that does not scroll far enough never shows its last window.
    wxRect last;
    EXPECT_TRUE(WindowTest::PumpUntil(
        [&]
        {
            stack->Scroll(0, stack->GetVirtualSize().y);
            last = windows.back()->GetRect();
            return last.y >= 0 && last.GetBottom() <= stack->GetClientSize().y;
        }))
        << "the last window is in view: " << last.y << " to " << last.GetBottom() << " in a stack "
        << stack->GetClientSize().y << " high";
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>()) << "no window of the list is hidden";
}

// On a loaded desktop the window manager can frame the main window after its stack was fitted:
// the title bar arrives last. The frame fits again then instead of reaching below the screen by
// the title bar, where the last device windows could not be reached.
TEST_F(DeviceListTest, ATallStackStaysOnTheScreenWhenTheTitleBarArrivesLate)
{
    if (!std::getenv("TAVREL_WINDOW_MANAGER_SCREEN"))
        GTEST_SKIP() << "only a window manager gives the frame a title bar";
    // GTK's own call, as the program reaches GTK: the manager takes the title bar away and gives
    // it back while the frame is shown, as it does when it frames a window late.
    using SetDecoratedFn = void (*)(void* window, int decorated);
    const auto setDecorated =
        reinterpret_cast<SetDecoratedFn>(dlsym(RTLD_DEFAULT, "gtk_window_set_decorated"));
    ASSERT_NE(setDecorated, nullptr);
    auto decorations = [&] { return frame->GetSize().y - frame->GetClientSize().y; };
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    const int framed = decorations();
    setDecorated(frame->GetHandle(), 0);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return decorations() < framed; }));
    const int bare = decorations();

    setenv("zpTEST_DEVICES_NUM", "15", 1);
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("test", &windows));
    frame->ShowNewDeviceWindows(windows);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return windows.back()->IsShown(); }));
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    const wxRect screen = wxDisplay(0u).GetClientArea();
    ASSERT_EQ(frame->GetSize().y, screen.height) << "the test needs a stack cut to the screen";

    setDecorated(frame->GetHandle(), 1);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return decorations() > bare; }));
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    EXPECT_LE(frame->GetSize().y, screen.height) << "the title bar is " << decorations() - bare << " high";
}
