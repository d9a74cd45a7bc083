// The remote-server connection: the connection dialog with its checks and remembered values,
// the realm text made from it, and the main frame switching to the remote realm of the stand-in
// library and back, or staying as it was when the switch fails.

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "RemoteServer.h"
#include "Resources.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "platform/sim/boardfile.h"
#include "zpCDeviceWindow.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCTavrelManager.h"

namespace
{

const char kTitle[] = "Connect to TROIP Server";

// Acts on the connection dialog from inside its modal loop, through a timer started before the
// dialog is shown (the modal loop runs the toolkit's timers).
class WhileConnectionDialogShown : public wxTimer
{
public:
    explicit WhileConnectionDialogShown(std::function<void(wxDialog&)> act) : m_act(std::move(act))
    {
        StartOnce(1);
    }
    ~WhileConnectionDialogShown() override { EXPECT_TRUE(m_ran) << "no connection dialog was shown"; }

    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows)
        {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (!dialog || !dialog->IsModal() || dialog->GetTitle() != kTitle)
                continue;
            m_ran = true;
            m_act(*dialog);
            // A test that failed half way must not leave the dialog open.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            return;
        }
        StartOnce(10);
    }

private:
    std::function<void(wxDialog&)> m_act;
    bool m_ran = false;
};

wxTextCtrl* Field(wxDialog& dialog, const char* name)
{
    return Resources::GetControl<wxTextCtrl>(&dialog, name);
}

// The OK button's state and the message after the dialog's idle update.
struct Verdict
{
    bool enabled;
    wxString message;
};
Verdict Check(wxDialog& dialog)
{
    WindowTest::RunIdleProcessing(&dialog);
    return {Resources::GetControl<wxButton>(&dialog, "wxID_OK")->IsEnabled(),
            Resources::GetControl<wxStaticText>(&dialog, "msg_error")->GetLabel()};
}

void TypeConnection(wxDialog& dialog, const char* host, const char* port, const char* user,
                    const char* password)
{
    Field(dialog, "text_hostname")->SetValue(wxString::FromUTF8(host));
    Field(dialog, "text_port")->SetValue(port);
    Field(dialog, "text_username")->SetValue(wxString::FromUTF8(user));
    Field(dialog, "text_password")->SetValue(wxString::FromUTF8(password));
}

TEST(RemoteRealmText, IsMadeFromTheDetailsAsTyped)
{
    struct Case
    {
        const char* host;
        uint16_t port;
        const char* user;
        const char* password;
        const char* realm;
    };
    const Case cases[] = {
        {"board-server", 9999, "", "", "troip://board-server:9999"},
        {"10.0.0.7", 0, "alice", "", "troip://alice@10.0.0.7:0"},
        {"host", 65535, "alice", "s3cret", "troip://alice:s3cret@host:65535"},
        {"host", 80, "al:ice", "p@ss:w@rd", "troip://al:ice:p@ss:w@rd@host:80"},
        {"h\xC3\xB6st", 1, "\xC3\xA9va", "", "troip://\xC3\xA9va@h\xC3\xB6st:1"},
    };
    for (const Case& c : cases)
    {
        RemoteServerSettings settings;
        settings.host = wxString::FromUTF8(c.host);
        settings.port = c.port;
        settings.user = wxString::FromUTF8(c.user);
        settings.password = wxString::FromUTF8(c.password);
        EXPECT_EQ(MakeRemoteRealm(settings), c.realm);
    }
}

// Which field a failed remote realm is blamed on; well-formed details blame none, so the
// library's own error stands alone.
TEST(RemoteRealmText, NamesTheFieldThatIsNotWellFormed)
{
    struct Case
    {
        const char* host;
        uint16_t port;
        const char* problem; // the start of it; "" for none
    };
    const Case cases[] = {
        {"board-server", 9999, ""},
        {"10.0.0.7", 1, ""},
        {"[::1]", 65535, ""},
        {"h\xC3\xB6st", 80, ""},
        {"board server", 9999, "The remote host name \"board server\" is not valid"},
        {"board\tserver", 9999, "The remote host name"},
        {"user@host", 9999, "The remote host name \"user@host\" is not valid"},
        {"host:80", 9999, "The remote host name \"host:80\" is not valid"},
        {"board-server", 0, "The remote port 0 is not valid"},
        {"board server", 0, "The remote host name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        RemoteServerSettings settings;
        settings.host = wxString::FromUTF8(c.host);
        settings.port = c.port;
        const wxString problem = GetRemoteServerAddressProblem(settings);
        if (*c.problem)
            EXPECT_TRUE(problem.StartsWith(c.problem)) << problem;
        else
            EXPECT_EQ(problem, "");
    }
}

class ConnectionDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearDialogs();
        WindowTest::AnswerDialogs("wxDialog", wxID_NONE);
    }
    void TearDown() override { WindowTest::ClearDialogs(); }
};

TEST_F(ConnectionDialogTest, TellsWhatIsMissingAndEnablesConnectOnlyWhenNothingIs)
{
    RemoteServerSettings settings;
    bool confirmed = false;
    {
        WhileConnectionDialogShown act(
            [&](wxDialog& dialog)
            {
                EXPECT_EQ(Field(dialog, "text_hostname")->GetValue(), "");
                EXPECT_EQ(Field(dialog, "text_username")->GetValue(), "");
                EXPECT_EQ(Field(dialog, "text_password")->GetValue(), "");
                EXPECT_EQ(Field(dialog, "text_port")->GetValue(), "9999");
                EXPECT_TRUE(Field(dialog, "text_password")->HasFlag(wxTE_PASSWORD));

                struct Step
                {
                    const char* host;
                    const char* user;
                    const char* password;
                    bool enabled;
                    const char* message;
                };
                const Step steps[] = {
                    {"", "", "", false, "Please enter the host name"},
                    {"", "alice", "pw", false, "Please enter the host name"},
                    {"board-server", "", "", true, ""},
                    {"board-server", "", "pw", false, "Please specify the user name"},
                    {"board-server", "", "", true, ""},
                    {"board-server", "alice", "", true, ""},
                    {"board-server", "alice", "pw", true, ""},
                };
                for (const Step& step : steps)
                {
                    SCOPED_TRACE(std::string(step.host) + "/" + step.user + "/" + step.password);
                    TypeConnection(dialog, step.host, "9999", step.user, step.password);
                    const Verdict verdict = Check(dialog);
                    EXPECT_EQ(verdict.enabled, step.enabled);
                    EXPECT_EQ(verdict.message, step.message);
                }

                // A port that is no 16-bit number keeps the dialog open with a message.
                for (const char* port : {"65536", "12a", "", "-1"})
                {
                    SCOPED_TRACE(port);
                    WindowTest::ClearDialogs();
                    WindowTest::AnswerDialogs("wxDialog", wxID_NONE);
                    Field(dialog, "text_port")->SetValue(port);
                    WindowTest::ClickButton(dialog, wxID_OK);
                    EXPECT_TRUE(dialog.IsModal());
                    EXPECT_EQ(WindowTest::RecordedDialogTexts(), std::vector<wxString>{kPortProblem});
                }
                TypeConnection(dialog, "board-server", "4242", "alice", "p@ss");
                WindowTest::ClickButton(dialog, wxID_OK);
                EXPECT_FALSE(dialog.IsModal());
            });
        confirmed = EditRemoteServerSettings(settings, nullptr);
    }
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(settings.host, "board-server");
    EXPECT_EQ(settings.port, 4242);
    EXPECT_EQ(settings.user, "alice");
    EXPECT_EQ(settings.password, "p@ss");

    // Cancelling leaves the record as it was.
    {
        WhileConnectionDialogShown act(
            [&](wxDialog& dialog)
            {
                EXPECT_EQ(Field(dialog, "text_port")->GetValue(), "4242");
                TypeConnection(dialog, "other", "1", "bob", "x");
                WindowTest::ClickButton(dialog, wxID_CANCEL);
            });
        EXPECT_FALSE(EditRemoteServerSettings(settings, nullptr));
    }
    EXPECT_EQ(settings.host, "board-server");
    EXPECT_EQ(settings.password, "p@ss");
}

// A main frame showing the test realm's device, with the connection dialog answered by `act`.
class RemoteSwitchTest : public ConnectionDialogTest
{
protected:
    void SetUp() override
    {
        ConnectionDialogTest::SetUp();
        WindowTest::ClearLog();
        frame = wxGetApp().CreateMainFrame();
        frame->Show();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        WindowTest::PumpUntil([this] { return !wxGetApp().GetMainFrame(); });
        // The boards go once no window uses them.
        if (m_usesBoardsFile)
        {
            unsetenv("TAVREL_SIM_BOARDS");
            zpSim::ForgetBoardsFromEnvironment();
        }
        ConnectionDialogTest::TearDown();
    }

    // The local realm's boards come from the file for the rest of the test, whatever realm the
    // process used before.
    void UseBoardsFile(const wxString& path)
    {
        ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", path.utf8_str().data(), 1), 0);
        zpSim::ForgetBoardsFromEnvironment();
        m_usesBoardsFile = true;
    }

    void StartTestRealm()
    {
        std::vector<zpCDeviceWindow*> windows;
        ASSERT_TRUE(frame->StartUsingRealm("test", &windows));
        frame->ShowNewDeviceWindows(windows);
        ASSERT_EQ(frame->devices.count("test"), 1u);
    }

    void Command() { frame->ProcessCommand(TavrelFrame::ID_REMOTE_SERVER); }

    // Chooses the command with the dialog answered: the details typed, then Connect.
    void Connect(const char* host, const char* port, const char* user, const char* password)
    {
        WhileConnectionDialogShown act(
            [&](wxDialog& dialog)
            {
                TypeConnection(dialog, host, port, user, password);
                WindowTest::ClickButton(dialog, wxID_OK);
            });
        Command();
    }

    wxString MenuLabel()
    {
        return frame->GetMenuBar()->FindItem(TavrelFrame::ID_REMOTE_SERVER)->GetItemLabel();
    }
    bool ScanEnabled() { return frame->GetMenuBar()->IsEnabled(TavrelFrame::ID_SCAN_USB); }
    static bool IsRemoteWindow(zpCDeviceWindow* window)
    {
        zpCTavrelMT::LockedDevice device = window->GetDevice().Lock();
        return device->IsRemote();
    }
    bool LogMentions(const std::string& text)
    {
        for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
            if (entry.text.utf8_string().find(text) != std::string::npos)
                return true;
        return false;
    }

    TavrelFrame* frame = nullptr;

private:
    bool m_usesBoardsFile = false;
};

const char kConnectLabel[] = "Connect to &remote server...\tCtrl-R";
const char kDisconnectLabel[] = "Disconnect from &remote server\tCtrl-Shift-R";

TEST_F(RemoteSwitchTest, ConnectingShowsTheServersBoardsAndDisconnectingTheLocalOnes)
{
    setenv("zpTEST_DEVICES_NUM", "1", 1);
    StartTestRealm();
    EXPECT_EQ(MenuLabel(), kConnectLabel);
    EXPECT_TRUE(ScanEnabled());

    Connect("board-server", "4242", "alice", "pa@ss:word");
    EXPECT_TRUE(frame->IsShowingRemoteDevices());
    EXPECT_EQ(MenuLabel(), kDisconnectLabel);
    EXPECT_FALSE(ScanEnabled());
    EXPECT_EQ(frame->devices.count("test"), 0u) << "the local window is gone";
    // The library reports its boards from a thread of its own: they arrive as queued calls.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return frame->devices.size() == 2; }, 20000));
    for (const char* serial : {"remote", "remote2"})
    {
        ASSERT_EQ(frame->devices.count(serial), 1u) << serial;
        EXPECT_TRUE(IsRemoteWindow(frame->devices[serial])) << serial;
    }
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !frame->GetPlaceholder()->IsShown(); }));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
    EXPECT_FALSE(LogMentions("pa@ss")) << "the password is never logged";

    // Back to this machine: no dialog, the remote windows go.
    WindowTest::ClearDialogs();
    WindowTest::AnswerDialogs("wxDialog", wxID_NONE);
    Command();
    EXPECT_TRUE(WindowTest::RecordedDialogTexts().empty());
    EXPECT_FALSE(frame->IsShowingRemoteDevices());
    EXPECT_EQ(MenuLabel(), kConnectLabel);
    EXPECT_TRUE(ScanEnabled());
    EXPECT_EQ(frame->devices.count("remote"), 0u);
    EXPECT_EQ(frame->devices.count("remote2"), 0u);

    // The dialog shows the last details again, the password included.
    WhileConnectionDialogShown act(
        [&](wxDialog& dialog)
        {
            EXPECT_EQ(Field(dialog, "text_hostname")->GetValue(), "board-server");
            EXPECT_EQ(Field(dialog, "text_port")->GetValue(), "4242");
            EXPECT_EQ(Field(dialog, "text_username")->GetValue(), "alice");
            EXPECT_EQ(Field(dialog, "text_password")->GetValue(), "pa@ss:word");
            WindowTest::ClickButton(dialog, wxID_CANCEL);
        });
    Command();
    EXPECT_FALSE(frame->IsShowingRemoteDevices());
    unsetenv("zpTEST_DEVICES_NUM");
}

TEST_F(RemoteSwitchTest, AFailedConnectionChangesNothing)
{
    StartTestRealm();
    zpCDeviceWindow* local = frame->devices["test"];
    struct Case
    {
        const char* what;
        const char* host;
        const char* port;
        const char* message;
    };
    // The field at fault first, then the error of the realm.
    const Case cases[] = {
        {"malformed host", "board server", "9999",
         "The remote host name \"board server\" is not valid: it must not contain spaces, control "
         "characters or any of / : @ [ ].\n\nFailed to retrieve the available devices: Invalid remote realm: "
         "expected troip://[user[:password]@]host[:port]."},
        {"host with a delimiter", "board/server", "9999",
         "The remote host name \"board/server\" is not valid"},
        {"port 0", "board-server", "0",
         "The remote port 0 is not valid: enter the server's port, from 1 to 65535.\n\nFailed to retrieve "
         "the available devices: Invalid remote realm: expected troip://[user[:password]@]host[:port]."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearLog();
        Connect(c.host, c.port, "alice", "hidden-word");
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.message), 1);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
        EXPECT_FALSE(LogMentions("hidden-word"));
        EXPECT_FALSE(frame->IsShowingRemoteDevices());
        EXPECT_EQ(MenuLabel(), kConnectLabel);
        EXPECT_TRUE(ScanEnabled());
        ASSERT_EQ(frame->devices.size(), 1u);
        EXPECT_EQ(frame->devices["test"], local);
        EXPECT_TRUE(local->IsDeviceOpen());
    }

    // The old realm's manager is back in use: a device it reports gets a window as before.
    frame->OnDeviceRemoved("test");
    EXPECT_EQ(frame->devices.size(), 0u);
    frame->OnDeviceAdded("test");
    EXPECT_EQ(frame->devices.count("test"), 1u);
}

TEST_F(RemoteSwitchTest, AMissingLibraryIsAFailedConnection)
{
    StartTestRealm();
    zpCTavrelManager::SetRemoteLibraryDirectory(WindowTest::TestHome() + "/no-library-here");
    Connect("board-server", "9999", "", "");
    zpCTavrelManager::SetRemoteLibraryDirectory("");
    EXPECT_EQ(
        WindowTest::CountLog(
            wxLOG_Error, "Failed to retrieve the available devices: zpimpl_troip.so couldn't be loaded: "),
        1);
    EXPECT_FALSE(frame->IsShowingRemoteDevices());
    EXPECT_EQ(frame->devices.count("test"), 1u);
}

// The remote-device library of its full size whose data stops early: the loader crashed on it.
TEST_F(RemoteSwitchTest, ALibraryTheLoaderWouldCrashOnIsAFailedConnectionNamingWhatIsWrong)
{
    StartTestRealm();
    const std::string folder = WindowTest::TestHome() + "/damaged-library";
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    std::string bytes = WindowTest::ReadFile(WindowTest::BuiltProgram("zpimpl_troip.so"));
    ASSERT_GT(bytes.size(), 4000u);
    std::fill(bytes.begin() + 4000, bytes.end(), '\0');
    std::ofstream(folder + "/zpimpl_troip.so", std::ios::binary) << bytes;
    zpCTavrelManager::SetRemoteLibraryDirectory(folder);
    Connect("board-server", "9999", "", "");
    zpCTavrelManager::SetRemoteLibraryDirectory("");
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to retrieve the available devices: zpimpl_troip.so "
                                                "couldn't be loaded: " +
                                                    folder +
                                                    "/zpimpl_troip.so: the file is damaged: a test load "
                                                    "of it ended with signal "),
              1);
    EXPECT_FALSE(frame->IsShowingRemoteDevices());
    EXPECT_EQ(frame->devices.count("test"), 1u);
}

TEST_F(RemoteSwitchTest, ASerialNumberOfBothRealmsEndsWithAWindowOfTheNewRealm)
{
    // A board of this machine that carries the serial number the server's board has.
    const wxString boards = wxString::FromUTF8(WindowTest::TestHome()) + "/same-serial.toml";
    wxFFile(boards, "wb")
        .Write(wxString("[[board]]\nkind = \"usb3\"\nserial = \"remote\"\nmodel = \"QB4100-K160T\"\n"));
    UseBoardsFile(boards);
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
    ASSERT_EQ(frame->devices.count("remote"), 1u);
    zpCDeviceWindow* local = frame->devices["remote"];
    EXPECT_FALSE(IsRemoteWindow(local));

    Connect("board-server", "9999", "", "");
    ASSERT_TRUE(frame->IsShowingRemoteDevices());
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return frame->devices.count("remote") == 1; }, 20000));
    // Watched, since the window is destroyed as it goes and a new one may take its address.
    wxWeakRef<zpCDeviceWindow> remote(frame->devices["remote"]);
    EXPECT_TRUE(IsRemoteWindow(remote));

    // The local realm reports the board while the server's window of that serial is still listed.
    Command();
    ASSERT_FALSE(frame->IsShowingRemoteDevices());
    ASSERT_EQ(frame->devices.count("remote"), 1u) << "the board of this machine has its window";
    zpCDeviceWindow* again = frame->devices["remote"];
    EXPECT_FALSE(remote) << "the server's window is gone";
    EXPECT_FALSE(IsRemoteWindow(again));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

} // namespace
