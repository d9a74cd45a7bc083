/*
 * Checks the main frame's fixed texts, its placeholder, its saved position, its exit and its
 * preferences signal, then how escaping exceptions are reported and how the dialog-answering test
 * helper behaves. The frame tests share one fixture, which builds a live frame per test and takes
 * it down through the event loop. Window deletion, queued events and timers only take effect while
 * that loop runs, so the tests pump it before they look at results. The log helper's counts are
 * the evidence for error reports, which is why the log is emptied before a test relies on them.
 */
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "TavrelAbout.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCPreferences.h"

namespace
{

class MainFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The exception tests expect exact error counts, so messages left by an earlier test must
        // not be counted.
        WindowTest::ClearLog();
        frame = MakeFrame();
    }
    void TearDown() override
    {
        // A test that has already closed the frame sets the pointer to null, and there is then
        // nothing left to destroy.
        if (frame)
            DestroyFrame();
    }
    // Static and separate from SetUp so that a test can build a second frame after destroying the
    // first. The creation check is an EXPECT because a fatal ASSERT cannot be used in a function
    // that returns a value.
    static TavrelFrame* MakeFrame()
    {
        auto* made = new TavrelFrame;
        EXPECT_TRUE(made->Create());
        made->Show();
        WindowTest::Pump(20);
        return made;
    }
    void DestroyFrame()
    {
        // The forced close cannot be vetoed, but the toolkit deletes a top-level window later,
        // from the event loop. Pumping until the list of top-level windows is empty makes sure the
        // destructor has run before the caller goes on.
        frame->Close(true);
        ASSERT_TRUE(WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); }));
        frame = nullptr;
    }

    TavrelFrame* frame = nullptr;
};

TEST_F(MainFrameTest, TitleMenusAndStatusBar)
{
    EXPECT_EQ(frame->GetTitle(), "Zephlon Tavrel");
    EXPECT_EQ(frame->GetName(), "MainWindow");
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->GetIcons().GetIconCount() >= 3);

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&Tavrel");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");

    struct Item
    {
        int id;
        const char* label;
        const char* help;
    };
    // A null label means that only the help text is compared; those two entries use stock ids.
    for (const Item item : {Item{TavrelFrame::ID_REMOTE_SERVER, "Connect to &remote server...\tCtrl-R",
                                 "Show devices connected to another machine."},
                            Item{TavrelFrame::ID_SCAN_USB, "Scan USB for Devices\tCtrl-Z",
                                 "Forces a scan of the USB for attached devices."},
                            Item{wxID_PREFERENCES, nullptr, "Setup Tavrel preferences."},
                            Item{wxID_EXIT, nullptr, "Quit Tavrel."},
                            Item{wxID_ABOUT, "&About Tavrel...\tF1", "About Zephlon Tavrel."}})
    {
        wxMenuItem* found = bar->FindItem(item.id);
        ASSERT_NE(found, nullptr) << item.id;
        if (item.label)
        {
            EXPECT_EQ(found->GetItemLabel(), item.label);
        }
        EXPECT_EQ(found->GetHelp(), item.help);
    }
    wxMenu* tavrel = bar->GetMenu(0);
    // The six positions include the separators at 2 and 4, which leaves four commands.
    ASSERT_EQ(tavrel->GetMenuItemCount(), 6u);
    EXPECT_TRUE(tavrel->FindItemByPosition(2)->IsSeparator());
    EXPECT_TRUE(tavrel->FindItemByPosition(4)->IsSeparator());
    EXPECT_TRUE(bar->IsEnabled(TavrelFrame::ID_SCAN_USB));

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetName(), "status_line");
    EXPECT_EQ(status->GetStatusText(0), "Welcome to Tavrel.");
}

TEST_F(MainFrameTest, PlaceholderStandsAloneWhileNoDeviceIsOpen)
{
    WindowTest::Pump(200);
    EXPECT_FALSE(WindowTest::SaveScreenshot(frame, "main-frame").empty());
    ASSERT_NE(frame->GetPlaceholder(), nullptr);
    EXPECT_TRUE(frame->GetPlaceholder()->IsShown());
    EXPECT_TRUE(frame->devices.empty());
    const wxSize client = frame->GetClientSize();
    EXPECT_GE(client.x, frame->GetPlaceholder()->GetBestSize().x) << "the frame fits its content";
}

TEST(About, TextsOfTheAboutBox)
{
    const wxAboutDialogInfo info = MakeAboutInfo();
    EXPECT_EQ(info.GetName(), "Tavrel Application");
    EXPECT_EQ(info.GetVersion(), "5.3.6");
    EXPECT_EQ(info.GetDescription(), "\nTRoIP version 0.20 alpha\n");
    EXPECT_FALSE(info.GetCopyright().empty());
    EXPECT_FALSE(info.GetWebSiteURL().empty());
}

TEST_F(MainFrameTest, GeometryIsSavedWhenDestroyedAndRestoredAtCreation)
{
    // A user moves the window once it is on the screen; a window manager places a window it has
    // not framed yet where it likes, and the toolkit tells where the window is only once the
    // manager has said so.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    frame->Move(137, 91);
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    const wxPoint moved = frame->GetPosition();
    EXPECT_EQ(moved, wxPoint(137, 91));
    // The position is written during destruction, so the configuration can be read only after
    // this.
    DestroyFrame();

    wxConfigBase* config = wxConfigBase::Get();
    // The default of -1 differs from the expected 137 and 91, so a missing entry fails the
    // comparison.
    EXPECT_EQ(config->ReadLong("Persistent_Options/Window/MainWindow/x", -1), moved.x);
    EXPECT_EQ(config->ReadLong("Persistent_Options/Window/MainWindow/y", -1), moved.y);
    EXPECT_TRUE(config->HasEntry("Persistent_Options/Window/MainWindow/w"));

    WindowTest::ResetConfig(); // the values come back from the file
    frame = MakeFrame();
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    EXPECT_EQ(frame->GetPosition(), moved)
        << "the window opens where it was left, also under a window manager";
}

TEST_F(MainFrameTest, ExitClosesEvenWhenACloseWouldBeVetoed)
{
    // The toolkit tries the handler bound last first, so this one sees the close before the
    // frame's own handling. An ordinary close stops here and the frame stays; a forced one is
    // skipped onward and destroys it. The test therefore passes only if the exit command forces
    // the close.
    frame->Bind(wxEVT_CLOSE_WINDOW,
                [](wxCloseEvent& event)
                {
                    if (event.CanVeto())
                        event.Veto();
                    else
                        event.Skip();
                });
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    frame->GetEventHandler()->ProcessEvent(exit);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); }));
    // The exit command has deleted the frame, so TearDown must not touch it.
    frame = nullptr;
}

TEST_F(MainFrameTest, PreferencesChangedReachesConnectedSlotsInOrder)
{
    std::vector<int> calls;
    // With an interval of 2 the first slot records 1 + 2 = 3 and the second records 10; the
    // reverse order would give {10, 3}.
    frame->ConnectPreferencesChanged([&](const zpCPreferences& p)
                                     { calls.push_back(1 + p.WireUpdateInterval); });
    frame->ConnectPreferencesChanged([&](const zpCPreferences&) { calls.push_back(10); });
    zpCPreferences preferences;
    preferences.WireUpdateInterval = 2;
    frame->preferencesChanged(preferences);
    EXPECT_EQ(calls, (std::vector<int>{3, 10}));
}

// What escapes a handler is reported once and the program goes on, whichever way the handler
// was reached: an event, a timer or a queued call.
class EscapingExceptionTest : public MainFrameTest
{
};

TEST_F(EscapingExceptionTest, FromAnEventHandler)
{
    frame->Bind(
        wxEVT_MENU, [](wxCommandEvent&) { throw std::runtime_error("handler broke"); }, 4711);
    // Queued rather than processed directly, so the exception is thrown inside the event loop and
    // not into the test body. The queue takes ownership of the event.
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, 4711));
    ASSERT_TRUE(WindowTest::PumpUntil(
        [] {
            return WindowTest::CountLog(wxLOG_Error, "An unexpected error has occurred: handler broke") > 0;
        }));
    // Pumps on after the first report so that a second report of the same exception would be
    // counted.
    WindowTest::Pump(50);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "An unexpected error"), 1);
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(EscapingExceptionTest, FromATimer)
{
    wxTimer timer(frame);
    int fired = 0;
    frame->Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    ++fired;
                    throw std::runtime_error("timer broke");
                });
    // A single shot: the handler stays bound to the frame and refers to the local counter, so it
    // must not fire again after the test returns.
    timer.StartOnce(10);
    ASSERT_TRUE(WindowTest::PumpUntil(
        []
        { return WindowTest::CountLog(wxLOG_Error, "An unexpected error has occurred: timer broke") > 0; }));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "An unexpected error"), 1);
}

TEST_F(EscapingExceptionTest, FromAQueuedCall)
{
    bool after = false;
    frame->CallAfter([] { throw std::runtime_error("queued call broke"); });
    // Runs after the throwing call, so reaching it shows that the exception did not stop the rest
    // of the queue.
    frame->CallAfter([&] { after = true; });
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return after; }));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "An unexpected error has occurred: queued call broke"), 1);
}

TEST(ExceptionMessage, StandardAndOtherExceptions)
{
    try
    {
        throw std::logic_error("Device must be opened to be used");
    }
    catch (...)
    {
        // Starts at the opposite of the expected value, so the check fails if the function leaves
        // the flag unwritten; the second case does the same with false.
        bool notStandard = true;
        EXPECT_EQ(GetCurrentExceptionMessage(&notStandard), "Device must be opened to be used");
        EXPECT_FALSE(notStandard);
    }
    try
    {
        throw 42;
    }
    catch (...)
    {
        bool notStandard = false;
        EXPECT_EQ(GetCurrentExceptionMessage(&notStandard), "Unknown exception");
        EXPECT_TRUE(notStandard);
        WindowTest::ClearLog();
        // Called inside the catch block, while the thrown 42 is still the current exception.
        EXPECT_FALSE(wxGetApp().OnExceptionInMainLoop()) << "a non-standard exception ends the program";
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "An unexpected error has occurred: Unknown exception"),
                  1);
    }
}

} // namespace

namespace
{

TEST(Harness, ModalDialogsAreAnsweredByClassAndTheirTextsRecorded)
{
    WindowTest::ClearDialogs();
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_YES);
    EXPECT_EQ(wxMessageBox("Unload the profile?", "Tavrel", wxYES_NO), wxYES);
    // Drops both the prepared answer and the recorded text: the next box gets wxCANCEL instead of
    // wxYES, and only its own question is in the record.
    WindowTest::ClearDialogs();
    EXPECT_EQ(wxMessageBox("Second question", "Tavrel", wxYES_NO), wxCANCEL) << "unanswered classes cancel";
    ASSERT_EQ(WindowTest::RecordedDialogTexts().size(), 1u);
    EXPECT_EQ(WindowTest::RecordedDialogTexts()[0], "Second question");
}

} // namespace
