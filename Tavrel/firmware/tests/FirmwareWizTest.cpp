// The firmware update wizard on a simulated USB 3.0 board against the stand-in web service:
// sign-in, the filtered list, the download, the extraction into a private folder, the update
// and its report; hostile and damaged bundles, failures of the board and of the service, and a
// wizard that stays open while the update runs, asked to close by its close box or Escape or told
// that its board is gone, and closes once the result is on its page.
#include "DeviceToolsWindowTest.h"
#include "FakeMirvoService.h"
#include "RawReplyServer.h"
#include "ZipBuilder.h"
#include "platform/debugout.h"
#include "zpCFirmwareWiz.h"

#include <gmock/gmock.h>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/uiaction.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

// Last: the X headers define short macro names.
#include <X11/Xlib.h>

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using zpFactory::Testing::CannedReply;
using zpFactory::Testing::FakeMirvoService;
using zpFactory::Testing::MakeZip;
using zpFactory::Testing::ZipEntry;

namespace
{

// Byte i is seed + 7 * i cut to eight bits, so Image(300, 3) begins 3, 10, 17 and a test can
// compute the expected flash content again. As 7 is odd, the pattern repeats only after 256 bytes,
// and different seeds keep two images from being taken for each other.
std::string Image(size_t size, uint8_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// Ends with a line end so that another table can be appended to it. Tests also edit copies of it
// by position and by text: the table name starts at index 1, and the image path must occur once.
const std::string kRunning = R"([running_firmware]
vid = "0x2F1D"
pid = 0x0126
device_id = "Bench board"
product_name = "QB4100-K160T"
manufacturer_name = "Maker"
firmware_string = "2.1"
fx3_firmware = "images/running.img"
)";

// The seeds 3 and 9 and the lengths 300 and 100 come back in the success test, which compares the
// flash with the same Image calls. Change both places together.
std::vector<ZipEntry> GoodBundle()
{
    return {{"firmware.toml", kRunning + "[bootloader]\nfx3_bootloader = \"boot.img\"\n"},
            {"images/", ""},
            {"images/running.img", Image(300, 3)},
            {"boot.img", Image(100, 9)}};
}

// Built from the range rather than from a C string, so the zero bytes of an archive do not end the
// reply body early.
std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Holds the first thread that sleeps on the virtual clock until Release; later sleeps pass.
class FirstSleepGate
{
public:
    // The hook captures this gate, so the clock has to outlive it. Make the gate before the update
    // is started, or the first sleep may already have passed.
    explicit FirstSleepGate(zpPlatform::VirtualClock& clock) : m_clock(clock)
    {
        // Blocks in the sleeping thread itself. The wait gives up the mutex, which lets
        // PumpUntilHeld and Release take it from the GUI thread meanwhile.
        clock.SetSleepHook(
            [this](uint32_t)
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // What lets a sleep pass is the release, not a count: another sleep that comes
                // before Release waits here as well.
                if (m_released)
                    return;
                m_holding = true;
                // The predicate is tested under the lock, so a spurious wake-up does not let the
                // thread go on.
                m_changed.wait(lock, [this] { return m_released; });
            });
    }
    // Releases first: a test left early by a failed ASSERT would otherwise leave the update thread
    // waiting on a condition variable that is about to be destroyed.
    ~FirstSleepGate()
    {
        Release();
        m_clock.SetSleepHook(nullptr);
    }

    // Pumps the GUI thread's events until a thread is held; false after the time-out.
    bool PumpUntilHeld()
    {
        // Events have to go on being handled while waiting, as the wizard lives on this thread.
        // The mutex is held for each check alone, not across the pumping.
        return WindowTest::PumpUntil(
            [this]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                return m_holding;
            },
            30000);
    }
    void Release()
    {
        {
            // Set under the mutex, so a thread between testing the flag and going to sleep cannot
            // miss the notification. A second call changes nothing, which lets tests release by
            // hand and the destructor do it again.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    zpPlatform::VirtualClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Stays true after the release: it says that a thread was held at some time, not that one is
    // held now.
    bool m_holding = false;
    bool m_released = false;
};

// The constructor gives each test its own temporary folder, a service with replies for a whole
// successful update, and an open device window. A test then replaces the replies it wants
// different and passes its steps to RunWizard. The destructor undoes what is shared by the
// process: the wizard's endpoint and TMPDIR.
class FirmwareWizTest : public DeviceToolsWindowTest
{
protected:
    FirmwareWizTest()
    {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv. An empty optional records that the variable was not set at all, which the
        // destructor restores with unsetenv.
        const char* previous = std::getenv("TMPDIR");
        m_savedTmp = previous ? std::optional<std::string>(previous) : std::nullopt;
        // The counter gives wiztmp-0, wiztmp-1 and so on, so what one test leaves behind cannot
        // make the next one's TmpIsEmpty fail.
        tmp = std::filesystem::path(WindowTest::TestHome()) / ("wiztmp-" + std::to_string(m_counter++));
        std::filesystem::create_directories(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
        // Created before the endpoint is set, since the endpoint needs its base URL.
        service = std::make_unique<FakeMirvoService>();
        zpCFirmwareWiz::SetTestEndpoint(zpFactory::MirvoClient::TestEndpoint{service->BaseUrl()});
        SignInReply("entry");
        // The board runs version 2.0. Update 7 accepts 1.9 and 2.0 and is listed; update 8 accepts
        // 1.8 alone and is filtered out. Choose relies on this leaving exactly one row.
        service->SetReply(
            "GET", "/api/tavrel_firmware_updates",
            {200, "OK", "application/json",
             R"([{"id":7,"provides_version":"2.1","requires_version":["1.9","2.0"],"name":"Autumn"},
                               {"id":8,"provides_version":"1.9","requires_version":["1.8"],"name":"Old"}])"});
        // The 7 in this path, and in Bundle and Results, is the id of the update that the list
        // offers.
        for (const char* path : {"/api/tavrel_firmware_updates/7/result", "/api/users/sign_out"})
            service->SetReply("POST", path, {200, "OK", "application/json", "{}"});
        Bundle(MakeZip(GoodBundle()));
        OpenWindow(ZP_PRODUCT_QB4100K160T, Options());
    }
    ~FirmwareWizTest() override
    {
        zpCFirmwareWiz::SetTestEndpoint(std::nullopt);
        if (m_savedTmp)
            setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The error code overload does not throw on a file system error, which would be fatal in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(tmp, ignored);
    }
    static zpTUsb3SimBoardOptions Options()
    {
        zpTUsb3SimBoardOptions options;
        options.capabilities = 0x10; // firmware regions
        return options;
    }

    // The method is pasted into the JSON as it is, so it must hold no quote or backslash. Calling
    // this again replaces the earlier reply, which the tests with several sign-ins rely on.
    void SignInReply(const std::string& method)
    {
        service->SetReply(
            "POST", "/api/users/sign_in",
            {200, "OK", "application/json",
             R"({"auth_token":"tok","product_selection":")" + method + R"(","device_reset":true})"});
    }
    // Sets the archive served for update 7. Call it before the wizard starts its download.
    void Bundle(const std::vector<unsigned char>& bytes)
    {
        service->SetReply("GET", "/api/tavrel_firmware_updates/7/download_asset_bundle",
                          {200, "OK", "application/zip", Text(bytes)});
    }

    // Searches the whole wizard, hidden pages included, so a label can be read before its page is
    // shown. A missing window and one of another class both give null and a failure with the name.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    template <typename T> static T* Find(zpCFirmwareWiz& wizard, const char* name)
    {
        auto* found = dynamic_cast<T*>(wxWindow::FindWindowByName(name, &wizard));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Runs the handlers before it returns, with no pointer or focus involved. The event is sent
    // even to a disabled button, so a test that cares about the state checks Enabled itself.
    static void Press(wxWindow* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    static bool Enabled(zpCFirmwareWiz& wizard, int id) { return wizard.FindWindow(id)->IsEnabled(); }
    static wxString Label(zpCFirmwareWiz& wizard, const char* name)
    {
        return Find<wxStaticText>(wizard, name)->GetLabel();
    }
    // A label wrapped to its control's width, with the line ends that wrapping put in undone.
    static std::string Unwrapped(zpCFirmwareWiz& wizard, const char* name)
    {
        // Every line end becomes a space, also those that belong to the text: a blank line between
        // paragraphs turns into two spaces.
        wxString text = Label(wizard, name);
        text.Replace("\n", " ");
        return text.utf8_string();
    }

    // Start page to Login, fills the fields and signs in; true when the list page came.
    static bool SignIn(zpCFirmwareWiz& wizard)
    {
        // Leaves the start page; Next is then disabled until both fields of the sign-in page hold
        // text.
        Press(wizard.FindWindow(wxID_FORWARD));
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return !Enabled(wizard, wxID_FORWARD); }))
            << "Next waits for both fields";
        // SetValue sends the text event that typing would, so the wizard can update Next. With the
        // address alone it must stay disabled.
        Find<wxTextCtrl>(wizard, "wiz_email")->SetValue("ann@example.org");
        EXPECT_FALSE(Enabled(wizard, wxID_FORWARD));
        Find<wxTextCtrl>(wizard, "wiz_password")->SetValue("secret");
        EXPECT_TRUE(Enabled(wizard, wxID_FORWARD));
        Press(wizard.FindWindow(wxID_FORWARD));
        // Checked without pumping: the press itself must set the text and disable Next, so a
        // second sign-in cannot be started meanwhile.
        EXPECT_EQ(Label(wizard, "wiz_login_status"), "Logging in...");
        EXPECT_FALSE(Enabled(wizard, wxID_FORWARD));
        // A refused sign-in ends the wait too, so the result is true for both outcomes and false
        // just on a time-out. Tests of a refusal therefore expect true and then look at the label.
        return WindowTest::PumpUntil(
            [&]
            {
                return Label(wizard, "wiz_choose_status").StartsWith("Listed") ||
                       Label(wizard, "wiz_login_status").StartsWith("Login failed");
            },
            60000);
    }
    // Chooses the only row and goes to the update page.
    static void Choose(zpCFirmwareWiz& wizard)
    {
        auto* list = Find<wxDataViewCtrl>(wizard, "wiz_updates");
        wxDataViewItemArray rows;
        // More or fewer rows than one fail here. ASSERT leaves this function alone, and the
        // caller's steps go on.
        ASSERT_EQ(list->GetModel()->GetChildren(wxDataViewItem(), rows), 1u);
        list->Select(rows[0]);
        // Sent by hand so that the wizard's handler has run before Next is checked, whether or not
        // Select sends an event of its own.
        wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, list, rows[0]);
        list->GetEventHandler()->ProcessEvent(changed);
        ASSERT_TRUE(Enabled(wizard, wxID_FORWARD));
        Press(wizard.FindWindow(wxID_FORWARD));
    }
    // Signs in, chooses the update and starts it; true once the gate holds the update thread.
    static bool StartUntilHeld(zpCFirmwareWiz& wizard, FirstSleepGate& gate)
    {
        // The gate must have been made by the caller and not yet released, otherwise nothing stops
        // the thread and the wait ends in a time-out.
        if (!SignIn(wizard))
            return false;
        Choose(wizard);
        Press(Find<wxButton>(wizard, "wiz_start"));
        return gate.PumpUntilHeld();
    }
    // Starts the update and waits for its end; the gauge's values on the way.
    static std::vector<int> Update(zpCFirmwareWiz& wizard)
    {
        std::vector<int> gauge;
        Press(Find<wxButton>(wizard, "wiz_start"));
        auto* bar = Find<wxGauge>(wizard, "wiz_gauge");
        // Each poll notes the gauge first and looks at the text after it, so the value standing at
        // the end is included. Equal neighbours are merged: 0, 0, 50, 50, 200 gives 0, 50, 200.
        // Values that come and go between two polls are missed, so tests can check the order and
        // the bound but not single steps.
        EXPECT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                if (gauge.empty() || gauge.back() != bar->GetValue())
                    gauge.push_back(bar->GetValue());
                const wxString info = Label(wizard, "wiz_info");
                return info.Contains("successfully") || info.StartsWith("Firmware update FAILED.");
            },
            30000));
        return gauge;
    }

    // Runs the wizard with the steps; false when they did not run.
    bool RunWizard(std::function<int(zpCFirmwareWiz&)> steps)
    {
        // The hook has to exist before Run, as the steps are run from within it. It is declared
        // before the wizard and so is destroyed after it.
        DialogSteps<zpCFirmwareWiz> hook(std::move(steps));
        zpCFirmwareWiz wizard(frame, holder);
        wizard.Run();
        // Says that the steps ran, not that their expectations held; those record their own
        // failures. Without this check a wizard that never opened would let a test pass with
        // nothing examined.
        return hook.Ran();
    }

    // The result requests the service received, by their "result" field.
    std::vector<std::string> Results() const
    {
        // Returns the whole JSON bodies, in which the tests look for single fields. It reads the
        // service, so it cannot be used once a test has destroyed that.
        std::vector<std::string> out;
        for (const auto& r : service->Requests())
            if (r.path == "/api/tavrel_firmware_updates/7/result")
                out.push_back(r.body);
        return out;
    }
    bool WaitForResults(size_t count)
    {
        // The report may reach the service after the result is on the page, so it is waited for.
        // More than count also ends the wait; tests that need an exact number compare it
        // afterwards.
        return WindowTest::PumpUntil([&] { return Results().size() >= count; }, 20000);
    }
    // Vendor requests that change something on the board.
    size_t WritesToBoard() const
    {
        size_t n = 0;
        // The mask 0x60 picks the type bits of a USB request type, where 0x40 means vendor. A
        // request type of 0x40 is counted; 0x21 gives 0x20, a class request, and is not. The count
        // starts at the last ClearLog of the bus.
        for (const zpSim::LoggedTransfer& t : bus.LogOf(boardId))
            if (t.kind == zpSim::TransferKind::ControlOut && (t.setup.requestType & 0x60) == 0x40)
                ++n;
        return n;
    }
    bool TmpIsEmpty() const { return std::filesystem::is_empty(tmp); }

    // Held by pointer so that a test can make the service vanish in the middle of a download.
    std::unique_ptr<FakeMirvoService> service;
    std::filesystem::path tmp;

private:
    std::optional<std::string> m_savedTmp;
    static inline int m_counter = 0;
};

TEST_F(FirmwareWizTest, SignsInListsTheApplicableUpdateProgramsTheBoardAndReportsSuccess)
{
    // Declared outside the steps because it is checked after the wizard has ended.
    std::vector<int> gauge;
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_EQ(wizard.GetTitle(), "Firmware Update Wizard");
            EXPECT_TRUE(SignIn(wizard));
            // Compared with the line ends of the wrapping, so this also fixes where the text
            // breaks at the page's width.
            EXPECT_EQ(
                Label(wizard, "wiz_choose_status"),
                "Listed below are the available firmware\nupdates appropriate for the target device.\n"
                "\nNote that some of them cannot be currently\napplied because the device firmware version "
                "2.0\nis too old.\n\nChoose one and click Next.");
            auto* list = Find<wxDataViewCtrl>(wizard, "wiz_updates");
            EXPECT_FALSE(Enabled(wizard, wxID_FORWARD)) << "no row chosen yet";
            wxVariant cell;
            wxDataViewItemArray rows;
            list->GetModel()->GetChildren(wxDataViewItem(), rows);
            // Column 0 joins the accepted versions with a comma, column 2 is the name. Reading the
            // model avoids depending on what is drawn.
            list->GetModel()->GetValue(cell, rows[0], 0);
            EXPECT_EQ(cell.GetString(), "1.9, 2.0");
            list->GetModel()->GetValue(cell, rows[0], 2);
            EXPECT_EQ(cell.GetString(), "Autumn");
            Choose(wizard);
            gauge = Update(wizard);
            EXPECT_EQ(
                Label(wizard, "wiz_info"),
                "Your device firmware has been successfully\nupdated to version 2.1.\n\nPlease power off "
                "the device completely.\nWhen you reattach the device, it will be\nusing the new "
                "firmware.\n\nPress Finish to close this wizard.");
            // After a success Finish is the one way on: going back or cancelling makes no sense
            // for a board that is already programmed.
            EXPECT_TRUE(Enabled(wizard, wxID_FORWARD));
            EXPECT_FALSE(Enabled(wizard, wxID_BACKWARD));
            EXPECT_FALSE(Enabled(wizard, wxID_CANCEL));
            // Waited for inside the steps, while the wizard is still open and events are handled.
            EXPECT_TRUE(WaitForResults(1));
            return wxID_OK;
        }));
    ASSERT_EQ(Results().size(), 1u);
    EXPECT_THAT(Results()[0], HasSubstr(R"("result":"Success")"));
    EXPECT_THAT(Results()[0], HasSubstr(R"("firmware_string":"2.1")"));
    EXPECT_THAT(Results()[0], HasSubstr(R"("firmware_version_numbers":"2.1")"));
    EXPECT_THAT(Results()[0], HasSubstr(R"("serial_number":"1A2B3C4D5E")"));
    const auto flash = firmware->BootFlash().Bytes();
    // The running image has to lie at offset 0xC0000 of the boot flash, the bootloader at the
    // start of region 0. The seeds differ, so exchanged images would fail both comparisons.
    EXPECT_EQ(std::string(flash.begin() + 0xC0000, flash.begin() + 0xC0000 + 300), Image(300, 3));
    EXPECT_EQ(std::string(firmware->Region(0).begin(), firmware->Region(0).begin() + 100), Image(100, 9));
    EXPECT_TRUE(TmpIsEmpty()) << "the bundle's folder is removed";
    ASSERT_FALSE(gauge.empty());
    // Equal values would pass, a step backwards would not. The upper bound of 200 is inclusive.
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_LE(gauge.back(), 200);
}

TEST_F(FirmwareWizTest, SignInWithEitherProductInputMethodAndRefusalOfAnUnknownOne)
{
    struct Case
    {
        const char* method;
        bool signsIn;
    };
    // The comparison of the method is case sensitive: "entry" signs in, "Entry" is refused with
    // its text quoted in the message.
    for (const Case& c : {Case{"selection", true}, Case{"entry", true}, Case{"Entry", false}})
    {
        SignInReply(c.method);
        ASSERT_TRUE(RunWizard(
            [&](zpCFirmwareWiz& wizard)
            {
                EXPECT_TRUE(SignIn(wizard)) << c.method;
                if (c.signsIn)
                    EXPECT_EQ(wizard.GetCurrentPage(), Find<wxWindow>(wizard, "wiz_updates")->GetParent())
                        << c.method;
                else
                    EXPECT_EQ(Unwrapped(wizard, "wiz_login_status"),
                              "Login failed: Unknown product input method \"Entry\".");
                return wxID_CANCEL;
            }))
            << c.method;
    }
}

// A reply of a hostile or broken service: a huge error text, a list of more updates than anyone
// chooses from, a name of a megabyte. What reaches the window is cut to a readable length (the
// whole text in the diagnostic log), the list is bounded with a line saying how many were left
// out, and the wizard answers its buttons.
TEST_F(FirmwareWizTest, HugeTextsAndListsOfTheServiceReachTheWindowBounded)
{
    // The sink writes into this local vector, so the previous sink has to be put back before the
    // test returns.
    std::vector<std::string> diagnostics;
    const zpPlatform::DebugSink previous =
        zpPlatform::SetDebugSink([&](std::string_view text) { diagnostics.emplace_back(text); });
    const size_t shown = zpFactory::Mirvo::kMostShownCharacters;

    // 15 MiB is 15728640 bytes, below the 16777216 at which the client refuses a sign-in reply.
    // The text is thus read whole, and it is the shortening for the window that is tested.
    const std::string hugeError(15 * 1024 * 1024, 'X');
    service->SetReply("POST", "/api/users/sign_in",
                      {401, "Unauthorized", "application/json", R"({"error":")" + hugeError + R"("})"});
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            const std::string status = Unwrapped(wizard, "wiz_login_status");
            EXPECT_THAT(status, StartsWith("Login failed: XXXX"));
            EXPECT_THAT(status, HasSubstr("\u2026, HTTP error 401 (Unauthorized)"));
            // The extra 100 bytes leave room for what surrounds the cut text: the 14 bytes of
            // "Login failed: ", three for the mark of the cut in UTF-8 and 31 for the HTTP error.
            EXPECT_LT(status.size(), shown + 100);
            EXPECT_TRUE(Enabled(wizard, wxID_CANCEL));
            int cancels = 0;
            // The veto keeps the wizard open after Cancel, so the count shows that the button is
            // answered while the steps keep control of how the run ends.
            wizard.Bind(wxEVT_WIZARD_CANCEL,
                        [&](wxWizardEvent& event)
                        {
                            ++cancels;
                            event.Veto(); // the test's steps end the wizard themselves
                        });
            Press(wizard.FindWindow(wxID_CANCEL));
            EXPECT_EQ(cancels, 1) << "Cancel answers";
            return wxID_CANCEL;
        }));
    // Searches all texts, since the sink also receives whatever else is logged during the run.
    EXPECT_TRUE(std::any_of(diagnostics.begin(), diagnostics.end(),
                            [&](const std::string& text)
                            { return text.find(hugeError) != std::string::npos; }))
        << "the whole text is in the diagnostic log";

    SignInReply("entry");
    // Builds entries with ids from 1, each accepting version 2.0 so that the filter keeps them
    // all. With 2 and "A" the names are "A" and "Update 2". The first name is not escaped, so it
    // must hold no quote or backslash.
    const auto updateList = [](size_t count, const std::string& firstName)
    {
        std::string list = "[";
        for (size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) +
                    R"(,"provides_version":"2.1","requires_version":["2.0"],"name":")" +
                    (i == 0 ? firstName : "Update " + std::to_string(i + 1)) + R"("})";
        return list + "]";
    };
    // At under 90 bytes an entry this is about 13 million bytes, and with the name of 1 MiB still
    // below 16777216, so the reply is not turned away for its size.
    constexpr size_t kUpdates = 150000;
    const std::string hugeName(1024 * 1024, 'N');
    service->SetReply("GET", "/api/tavrel_firmware_updates",
                      {200, "OK", "application/json", updateList(kUpdates, hugeName)});
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            // The line must name exactly the rest: 150000 less the number of rows shown.
            EXPECT_THAT(Unwrapped(wizard, "wiz_choose_status"),
                        HasSubstr(std::to_string(kUpdates - zpCFirmwareWiz::kMostListedUpdates) +
                                  " more updates are not listed."));
            auto* list = Find<wxDataViewCtrl>(wizard, "wiz_updates");
            wxDataViewItemArray rows;
            EXPECT_EQ(list->GetModel()->GetChildren(wxDataViewItem(), rows),
                      zpCFirmwareWiz::kMostListedUpdates);
            wxVariant cell;
            list->GetModel()->GetValue(cell, rows[0], 2);
            EXPECT_TRUE(cell.GetString().StartsWith("NNNN"));
            // The mark of the cut is one character here, where wxString counts characters,
            // although it takes three bytes in the UTF-8 text checked above.
            EXPECT_EQ(cell.GetString().length(), shown + 1) << "cut, with the mark of the cut";
            // The neighbour of the shortened row keeps its own short name, and the order of the
            // service is kept.
            list->GetModel()->GetValue(cell, rows[1], 2);
            EXPECT_EQ(cell.GetString(), "Update 2");
            EXPECT_TRUE(Enabled(wizard, wxID_CANCEL));
            return wxID_CANCEL;
        }));

    // As many as the list shows: all of them, and no line about others.
    service->SetReply(
        "GET", "/api/tavrel_firmware_updates",
        {200, "OK", "application/json", updateList(zpCFirmwareWiz::kMostListedUpdates, "Update 1")});
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            EXPECT_THAT(Unwrapped(wizard, "wiz_choose_status"), Not(HasSubstr("more updates")));
            wxDataViewItemArray rows;
            EXPECT_EQ(
                Find<wxDataViewCtrl>(wizard, "wiz_updates")->GetModel()->GetChildren(wxDataViewItem(), rows),
                zpCFirmwareWiz::kMostListedUpdates);
            return wxID_CANCEL;
        }));
    zpPlatform::SetDebugSink(previous);
}

// Whether every one-line text of the page is as wide as its text, so none is cut.
bool NoTextIsCut(wxWindow* page)
{
    for (wxWindow* child : page->GetChildren())
    {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (!text || !text->IsShown() || text->GetLabelText().empty() || text->GetLabelText().Contains("\n"))
            continue;
        if (text->GetSize().x < text->GetTextExtent(text->GetLabelText()).x)
            return false;
    }
    return true;
}

TEST_F(FirmwareWizTest, ThePagesBeforeSignInShowTheirTextsWhole)
{
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            // Polled rather than checked once, because the layout may settle a few events after
            // the page appears.
            EXPECT_TRUE(WindowTest::PumpUntil([&] { return NoTextIsCut(wizard.GetCurrentPage()); }, 3000))
                << "start page";
            Press(wizard.FindWindow(wxID_FORWARD));
            wxWindow* signIn = Find<wxWindow>(wizard, "wiz_email")->GetParent();
            // Both conditions are needed: the widths count only once the sign-in page is the
            // current one.
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&] { return wizard.GetCurrentPage() == signIn && NoTextIsCut(signIn); }, 3000))
                << "the bold title of the sign-in page";
            return wxID_CANCEL;
        }));
}

TEST_F(FirmwareWizTest, ADeviceFailureIsShownAndReportedAsFailure)
{
    // Replacing 7 characters from index 1 turns "[running_firmware]" into "[factory_firmware]".
    // The bundle thus holds both tables, naming the same image. The copy is needed because replace
    // changes its string.
    Bundle(MakeZip({{"firmware.toml", std::string(kRunning).replace(1, 7, "factory") + kRunning},
                    {"images/", ""},
                    {"images/running.img", Image(300, 3)}}));
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            Choose(wizard);
            Update(wizard);
            EXPECT_EQ(Label(wizard, "wiz_info"),
                      "Firmware update FAILED.\n\nFailed to program factory configuration");
            // A failure, unlike a success, leaves the page usable: Start is there again, and Back
            // and Cancel work.
            EXPECT_TRUE(Find<wxButton>(wizard, "wiz_start")->IsShown()) << "it may be started again";
            EXPECT_TRUE(Enabled(wizard, wxID_BACKWARD));
            EXPECT_TRUE(Enabled(wizard, wxID_CANCEL));
            EXPECT_TRUE(WaitForResults(1));
            // Close returns true when nothing vetoed it. The refusal tested further down applies
            // while an update is running.
            EXPECT_TRUE(wizard.Close()) << "with the failure shown the wizard closes";
            return wxID_CANCEL;
        }));
    ASSERT_EQ(Results().size(), 1u);
    EXPECT_THAT(Results()[0], HasSubstr(R"("result":"Failure")"));
    // The version is empty because the update stopped at the factory configuration. In the test of
    // the pulled board it gets as far as the running firmware and reports 2.1.
    EXPECT_THAT(Results()[0], HasSubstr(R"("firmware_string":"")"));
    EXPECT_TRUE(TmpIsEmpty());
}

// A bundle whose running firmware names `image`, with the entries given besides firmware.toml.
std::vector<unsigned char> WithRunningImage(const std::string& image, std::vector<ZipEntry> entries)
{
    std::string toml = kRunning;
    toml.replace(toml.find("images/running.img"), std::string("images/running.img").size(), image);
    entries.insert(entries.begin(), {{"firmware.toml", toml}, {"images/", ""}});
    return MakeZip(entries);
}

TEST_F(FirmwareWizTest, HostileAndDamagedBundlesFailClearlyWriteNothingOutsideAndProgramNothing)
{
    // The process id keeps a file left by another run from being taken for one written by this
    // run.
    const std::string escape = "../../zp-escaped-" + std::to_string(::getpid());
    std::vector<unsigned char> damaged = MakeZip(GoodBundle());
    // A zip keeps its directory and end record at its tail, so losing the last 30 bytes damages
    // those while the start of the archive still looks right.
    damaged.resize(damaged.size() - 30);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bundle;
        std::string message;
        // Tells whether the service hears of the failure. Bundles that cannot be saved are not
        // reported; those that are saved but then refused for their contents are.
        bool reported;
    };
    // The sizes are chosen against limits: 64 MiB and one byte for an entry, 65537 bytes for a
    // region of 65536, and 8 << 20 = 8388608 bytes for a region of 262144. The contents cases name
    // both the path and the key in their message, so the wrong check refusing a bundle would be
    // noticed.
    const std::vector<Case> cases = {
        {"a climbing name", MakeZip({{"firmware.toml", kRunning}, {escape, "x"}}),
         "Saving update data failed.", false},
        {"an absolute name", MakeZip({{"firmware.toml", kRunning}, {"/tmp/zp-escaped", "x"}}),
         "Saving update data failed.", false},
        {"an oversized entry",
         MakeZip({{"firmware.toml", kRunning}, {"big.img", std::string((64u << 20) + 1, '\0')}}),
         "Saving update data failed.", false},
        {"a damaged archive", damaged, "Saving update data failed.", false},
        {"an image outside the bundle",
         MakeZip({{"firmware.toml", "[bootloader]\nfx3_bootloader = \"/etc/passwd\"\n"}}),
         "The path \"/etc/passwd\" of the key \"fx3_bootloader\" leads outside the update bundle.", true},
        {"no firmware.toml", MakeZip({{"boot.img", "x"}}), "firmware.toml: No such file or directory", true},
        {"a missing image", WithRunningImage("images/absent.img", {}),
         "The image \"images/absent.img\" of the key \"fx3_firmware\" is missing from the update bundle.",
         true},
        {"the bundle's folder as the image", WithRunningImage(".", {}),
         "The image \".\" of the key \"fx3_firmware\" is not a file.", true},
        {"a folder as the image", WithRunningImage("sub", {{"sub/", ""}}),
         "The image \"sub\" of the key \"fx3_firmware\" is not a file.", true},
        {"an empty image", WithRunningImage("images/running.img", {{"images/running.img", ""}}),
         "The image \"images/running.img\" of the key \"fx3_firmware\" is empty.", true},
        {"an image too long for its region",
         WithRunningImage("images/running.img", {{"images/running.img", std::string(8u << 20, 'r')}}),
         "The image \"images/running.img\" of the key \"fx3_firmware\" holds 8388608 bytes, more than the "
         "262144 bytes of its flash region.",
         true},
        {"a bootloader too long for its region",
         MakeZip({{"firmware.toml", "[bootloader]\nfx3_bootloader = \"boot.img\"\n"},
                  {"boot.img", Image(65537, 1)}}),
         "The image \"boot.img\" of the key \"fx3_bootloader\" holds 65537 bytes, more than the 65536 "
         "bytes of its flash region.",
         true},
    };
    // The service keeps its requests over all the cases, so the expected number grows. The first
    // four cases report nothing, and the fifth waits for report 0 + 1.
    size_t reports = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bundle(c.bundle);
        // Cleared for each case, so that WritesToBoard counts the requests of this run and not
        // those from opening the window.
        bus.ClearLog();
        WindowTest::ClearLog();
        ASSERT_TRUE(RunWizard(
            [&](zpCFirmwareWiz& wizard)
            {
                EXPECT_TRUE(SignIn(wizard));
                Choose(wizard);
                Update(wizard);
                EXPECT_THAT(Label(wizard, "wiz_info").utf8_string(),
                            StartsWith("Firmware update FAILED.\n\n"));
                EXPECT_THAT(Unwrapped(wizard, "wiz_info"), HasSubstr(c.message));
                if (c.reported)
                {
                    EXPECT_TRUE(WaitForResults(reports + 1));
                }
                return wxID_CANCEL;
            }));
        reports += c.reported ? 1 : 0;
        // An exact comparison: it also fails when a case that should stay silent has sent a
        // report.
        EXPECT_EQ(Results().size(), reports);
        // Even a bundle that was unpacked must be refused before the first vendor write, so a bad
        // image cannot leave the board half programmed.
        EXPECT_EQ(WritesToBoard(), 0u) << "nothing programmed";
        EXPECT_TRUE(TmpIsEmpty());
        EXPECT_FALSE(std::filesystem::exists("/tmp/zp-escaped"));
        EXPECT_FALSE(std::filesystem::exists(tmp / escape));
    }
}

TEST_F(FirmwareWizTest, ABoardPulledMidUpdateFailsClearly)
{
    zpSim::FaultRule pulled;
    pulled.kind = zpSim::TransferKind::ControlOut;
    pulled.fault = zpSim::FaultKind::UnplugMidTransfer;
    pulled.request = 0xB8; // the first page of the running image
    // The rule is set before the wizard runs and takes effect at the first outgoing control
    // transfer with this request, so the steps before it still succeed.
    bus.InjectFault(boardId, pulled);
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            Choose(wizard);
            Update(wizard);
            EXPECT_EQ(Label(wizard, "wiz_info"),
                      "Firmware update FAILED.\n\nFailed to program running firmware");
            EXPECT_TRUE(WaitForResults(1));
            return wxID_CANCEL;
        }));
    // at() throws when there is no report, where an index into the empty vector would be
    // undefined; the wait inside the steps does not stop the test on failure.
    EXPECT_THAT(Results().at(0), HasSubstr(R"("result":"Failure")"));
    EXPECT_THAT(Results().at(0), HasSubstr(R"("firmware_string":"2.1")")) << "read before the image failed";
    EXPECT_TRUE(TmpIsEmpty());
}

// The board's removal, announced in the middle of the write, reaches the wizard's disconnect
// handler: the box says the board is gone, and the wizard stays until the update has failed on
// its page.
TEST_F(FirmwareWizTest, ABoardRemovedDuringTheWriteLeavesTheWizardShowingTheFailure)
{
    // Declared outside RunWizard, so it outlives the wizard made in there.
    FirstSleepGate gate(clock);
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(StartUntilHeld(wizard, gate));
            wxWindow* page = wizard.GetCurrentPage();
            // Forgets earlier boxes, so that the count of one below is that of the removal alone.
            WindowTest::ClearDialogs();
            // Two separate things: the first takes the board off the simulated bus, the second
            // announces it to the program by its serial number. The update thread is held
            // meanwhile, so the announcement arrives before any transfer can fail.
            bus.Unplug(boardId);
            deviceRemoved("1A2B3C4D5E");
            const std::vector<wxString> boxes = WindowTest::RecordedDialogTexts();
            EXPECT_EQ(boxes.size(), 1u);
            // The empty check keeps a missing box a reported failure instead of an access past the
            // end, as EXPECT lets the steps go on.
            EXPECT_THAT(boxes.empty() ? std::string() : boxes[0].utf8_string(),
                        HasSubstr("the device \"1A2B3C4D5E\" was disconnected"));
            // A dialog that was not ended still has the return code 0; ending it as Cancel would
            // have set wxID_CANCEL.
            EXPECT_EQ(wizard.GetReturnCode(), 0) << "not ended as Cancel";
            // From here the update runs on, meets the missing board and puts its failure on the
            // page.
            gate.Release();
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&] { return Label(wizard, "wiz_info").StartsWith("Firmware update FAILED.\n\n"); }, 30000));
            EXPECT_EQ(wizard.GetReturnCode(), 0);
            EXPECT_EQ(wizard.GetCurrentPage(), page);
            EXPECT_TRUE(WaitForResults(1));
            return wxID_CANCEL;
        }));
    EXPECT_THAT(Results().at(0), HasSubstr(R"("result":"Failure")"));
    EXPECT_TRUE(TmpIsEmpty());
}

// A manual proxy of the settings that answers the sign-in with a chunk of size -1, which the HTTP
// library reads as 2^64 - 1 bytes to make room for: the sign-in fails and says why, and the
// wizard goes on.
TEST_F(FirmwareWizTest, AProxyAnsweringWithAChunkOfSizeMinusOneFailsTheSignIn)
{
    // Sent as raw bytes, since an ordinary HTTP server would not produce a chunk size of -1.
    zpFactory::Testing::RawReplyServer proxy("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                             "Transfer-Encoding: chunked\r\n\r\n-1\r\n{}\r\n0\r\n\r\n");
    wxConfigBase* config = wxConfigBase::Get();
    // Written to the shared configuration before the wizard makes its first request; the group is
    // deleted at the end so that later tests connect directly again.
    config->Write("/Preferences/Proxy/Kind", "manual");
    config->Write("/Preferences/Proxy/Host", "127.0.0.1");
    config->Write("/Preferences/Proxy/Port", static_cast<long>(proxy.Port()));
    // Through the proxy the service's own address is never reached.
    zpCFirmwareWiz::SetTestEndpoint(zpFactory::MirvoClient::TestEndpoint{"http://127.0.0.1:9/api/"});
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            EXPECT_EQ(Unwrapped(wizard, "wiz_login_status"),
                      "Login failed: Server reply is too large (more than 16777216 bytes)");
            // Shows that the request really went through the proxy. More than one is allowed,
            // since a client may try again.
            EXPECT_GE(proxy.Answered(), 1);
            EXPECT_TRUE(Enabled(wizard, wxID_CANCEL));
            return wxID_CANCEL;
        }));
    config->DeleteGroup("/Preferences/Proxy");
}

TEST_F(FirmwareWizTest, AServiceThatDropsTheDownloadFailsClearly)
{
    CannedReply held;
    // The service takes the request but leaves the answer open, which keeps the download waiting.
    held.hold = true;
    service->SetReply("GET", "/api/tavrel_firmware_updates/7/download_asset_bundle", held);
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(SignIn(wizard));
            Choose(wizard);
            Press(Find<wxButton>(wizard, "wiz_start"));
            // Without this the service could be gone before the download began, and a refused
            // connection would be tested instead.
            EXPECT_TRUE(service->WaitForHeld(1));
            service.reset(); // the service goes away with the download open
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&] { return Label(wizard, "wiz_info").StartsWith("Firmware update FAILED.\n\n"); }, 30000));
            // The wording of the reason is not fixed here; it just has to be there after the
            // headline.
            EXPECT_GT(Label(wizard, "wiz_info").size(), std::string("Firmware update FAILED.\n\n").size());
            return wxID_CANCEL;
        }));
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(FirmwareWizTest, TheStatusShowsTheStepsOfTheUpdateButNotTheLibrarysLogLines)
{
    // The update thread is held at its first sleep: after the running firmware's step began and
    // its configuration was logged, while the first text goes to the board.
    FirstSleepGate gate(clock);
    std::string status;
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(StartUntilHeld(wizard, gate));
            // What the thread handed over before it stopped has all arrived then.
            WindowTest::Pump(100);
            // Read while the thread is held, because later steps replace it, and compared after
            // the run.
            status = Label(wizard, "wiz_update_status").utf8_string();
            gate.Release();
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&] { return Label(wizard, "wiz_info").Contains("successfully"); }, 30000));
            EXPECT_TRUE(WaitForResults(1));
            return wxID_CANCEL;
        }));
    EXPECT_EQ(status, "Programming running firmware") << "the step's message, not the log line after it";
}

// Escape as a key press reaches a dialog: a char hook event at the window.
void PressEscape(wxWindow& window)
{
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(escape);
}

TEST_F(FirmwareWizTest, AskedToCloseWhileTheUpdateRunsTheWizardStaysUntilTheResultIsOnItsPage)
{
    // The update thread is held at its first sleep, in the middle of the write.
    FirstSleepGate gate(clock);
    ASSERT_TRUE(RunWizard(
        [&](zpCFirmwareWiz& wizard)
        {
            EXPECT_TRUE(StartUntilHeld(wizard, gate));
            wxWindow* page = wizard.GetCurrentPage();
            // Close returns false when a handler vetoed the request.
            EXPECT_FALSE(wizard.Close()) << "the close request is refused";
            PressEscape(wizard);
            EXPECT_EQ(wizard.GetReturnCode(), 0) << "not ended as Cancel";
            EXPECT_EQ(wizard.GetCurrentPage(), page);
            // Checks that the lock cannot be had by others; the temporary result is given up again
            // at the end of the statement. The same test after the result must succeed.
            EXPECT_FALSE(static_cast<bool>(holder.TryLock())) << "the update holds the device";
            gate.Release();
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&] { return Label(wizard, "wiz_info").Contains("successfully"); }, 30000));
            EXPECT_TRUE(static_cast<bool>(holder.TryLock())) << "the device is free once the result is shown";
            EXPECT_TRUE(WaitForResults(1));
            EXPECT_TRUE(wizard.Close()) << "with its result shown the wizard closes";
            return wxID_CANCEL;
        }));
    // Pumped for, as the removal of the folder may come after the result is shown.
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return TmpIsEmpty(); }, 30000));
}

// Asks a top-level window to close as its close box does: through the window manager when one
// manages the screen (the manager then sends the window its WM_DELETE_WINDOW), else with that
// message itself.
void PressCloseBox(unsigned long window)
{
    Display* display = wxGetX11Display();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    // 32 selects the array of longs in the message, which both branches fill.
    close.xclient.format = 32;
    if (std::getenv("TAVREL_WINDOW_MANAGER_SCREEN"))
    {
        // The request names the wizard's window but is sent to the root window with these masks,
        // which is how a window manager receives it.
        close.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        close.xclient.data.l[0] = CurrentTime;
        close.xclient.data.l[1] = 2; // asked for by the user
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &close);
    }
    else
    {
        // Without a manager the message it would send is made here: the protocol atom is the type,
        // the delete atom the first value. The empty event mask delivers it to the client that
        // created the window.
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
    }
    // Xlib buffers its requests; without the flush the event might not leave before the caller
    // starts to wait.
    XFlush(display);
}

// The wizard as the user meets it: shown modally on the screen, its close box pressed and Escape
// typed in the middle of the write; it stays, shows the result, and ends with Finish clicked by
// the pointer. Screenshots of the write, of the moment after the close box and of the result
// go to the test artifacts.
TEST_F(FirmwareWizTest, TheCloseBoxAndEscapeLeaveTheWizardOnScreenUntilTheUpdateHasGivenItsResult)
{
    // Declared before the wizard and so destroyed after it.
    FirstSleepGate gate(clock);
    WindowTest::AnswerDialogs("wxWizard", wxID_NONE); // shown for real
    zpCFirmwareWiz wizard(frame, holder);
    int closeRequests = 0;
    // A handler bound later runs before the wizard's own, so each request is counted even when it
    // is then refused. Skip passes it on; without that the wizard would never see it.
    wizard.Bind(wxEVT_CLOSE_WINDOW,
                [&](wxCloseEvent& event)
                {
                    ++closeRequests;
                    event.Skip();
                });
    // Stays false when an ASSERT leaves the steps early, so the check after Run fails too.
    bool finishedByClick = false;
    // Returns nothing, which allows ASSERT inside. A failure leaves just this lambda, and the
    // caller below still cleans up.
    auto steps = [&]
    {
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(&wizard));
        ASSERT_TRUE(StartUntilHeld(wizard, gate));
        const unsigned long window = WindowTest::FindShownWindow("Firmware Update Wizard");
        ASSERT_NE(window, 0u);
        WindowTest::SaveScreenshot(&wizard, "firmware-wizard-writing");

        PressCloseBox(window);
        // Also ends when the wizard is no longer modal, so a wizard that closed wrongly is noticed
        // at once and not by the time-out.
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return closeRequests > 0 || !wizard.IsModal(); }, 20000))
            << "the close request never came";
        WindowTest::SaveScreenshot(&wizard, "firmware-wizard-after-close-box");
        ASSERT_TRUE(wizard.IsModal()) << "the close box ended the wizard in the middle of the write";

        // Escape goes to the window with the X focus, which no window manager gives the wizard on
        // a bare screen. X delivers the key before the click on Finish below: had it ended the
        // run as Cancel, Finish would not have ended it.
        Display* display = wxGetX11Display();
        // Asked for again on each poll and then read back, because a focus request can be lost
        // while the window is being mapped or a manager interferes.
        ASSERT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XSync(display, False);
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(display, &focus, &revert);
                return focus == window;
            },
            20000))
            << "the wizard never had the focus";
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
        ASSERT_TRUE(wizard.IsModal());
        EXPECT_FALSE(static_cast<bool>(holder.TryLock())) << "still in the middle of the write";

        gate.Release();
        // Success or an ended wizard, whichever comes first; the next line tells them apart.
        ASSERT_TRUE(WindowTest::PumpUntil(
            [&] { return Label(wizard, "wiz_info").Contains("successfully") || !wizard.IsModal(); }, 30000));
        ASSERT_TRUE(wizard.IsModal());
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return Enabled(wizard, wxID_FORWARD); }));
        auto* info = Find<wxStaticText>(wizard, "wiz_info");
        // A control lower than its best height would hide the last lines of the result.
        EXPECT_GE(info->GetSize().GetHeight(), info->GetBestSize().GetHeight())
            << "the result is shown whole";
        WindowTest::WaitUntilOnScreen(&wizard); // drawn before it is taken
        WindowTest::SaveScreenshot(&wizard, "firmware-wizard-result");
        EXPECT_TRUE(WaitForResults(1));

        wxWindow* finish = wizard.FindWindow(wxID_FORWARD);
        // A click can be lost, so it is tried up to ten times, each with its own wait. The loop
        // ends as soon as the wizard does, so no click lands on what lies beneath.
        for (int attempt = 0; attempt < 10 && wizard.IsModal(); ++attempt)
        {
            keys.MouseMove(finish->GetScreenRect().GetPosition() + finish->GetSize() / 2);
            keys.MouseClick();
            WindowTest::PumpUntil([&] { return !wizard.IsModal(); }, 2000);
        }
        finishedByClick = !wizard.IsModal();
    };
    // Queued before Run, and carried out by the event loop that Run starts.
    wizard.CallAfter(
        [&]
        {
            steps();
            // Needed when the steps ended early: the update thread must go on and the modal loop
            // must end, or Run would not return. After a full pass both do nothing.
            gate.Release();
            if (wizard.IsModal())
                wizard.EndModal(wxID_CANCEL);
        });
    wizard.Run();
    // Later wizards in this process are answered by the test harness again instead of being shown.
    WindowTest::AnswerDialogs("wxWizard", wxID_CANCEL);
    EXPECT_TRUE(finishedByClick) << "Finish ends the wizard";
    // Run has ended by now, so this tells Finish from the EndModal above, which would have left
    // wxID_CANCEL.
    EXPECT_EQ(wizard.GetReturnCode(), wxID_OK) << "ended by Finish, not as Cancel";
    EXPECT_THAT(Label(wizard, "wiz_info").utf8_string(), HasSubstr("successfully"))
        << "the wizard ended with the result on its page";
    EXPECT_EQ(Results().size(), 1u);
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return TmpIsEmpty(); }, 30000));
}

} // namespace
