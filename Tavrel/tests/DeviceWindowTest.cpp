// The device window on the simulated test device: information, sensors, colours, the timers and
// the update cycle, and FPGA configuration.

#include "DeviceWindowControls.h"
#include "IdleEvents.h"
#include "NativeFocusChain.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "ThreadFPGADownload.h"
#include "WindowTest.h"
#include "zpCDeviceColorPool.h"
#include "zpCDeviceWindow.h"
#include "zpCPreferences.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"
#include "zpCvTavrel.h"
#include "zpSensorLimit.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <utility>

namespace
{

// The test device with a loopback design: updates succeed and wire-out 0x20 counts the cycles.
// It also records the clock-chip calls and can pretend to be another board or to be unplugged.
class LoopbackTestDevice : public zpCTestTavrel
{
public:
    // Product 0 serves the tests that do not care about the board; the clock-chip test passes
    // other numbers.
    explicit LoopbackTestDevice(int32_t product = 0) : zpCTestTavrel("test"), m_product(product) {}

    int32_t GetDeviceInfo(zpTDeviceInfo& info) override
    {
        // The base fills the record and decides the result; the product number is written over its
        // answer afterwards.
        const int32_t result = zpCTestTavrel::GetDeviceInfo(info);
        info.productID = m_product;
        return result;
    }
    // Succeeds and leaves the words as they came.
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override { return NoError; }
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override
    {
        // Word 0 belongs to endpoint 0x20, the one WireOutCounter subscribes to. The number
        // differs from the cycle before (1, 2, 3, ...), so a cycle that ran can be told by a
        // changed value.
        wireOuts[0] = ++cycles;
        return NoError;
    }
    bool IsOpen() override { return !unplugged; }
    // The base still has its say: before the FPGA is configured the answer is no, even with
    // `interfaceLost` false.
    bool IsTavrelEnabled() override { return !interfaceLost && zpCTestTavrel::IsTavrelEnabled(); }
    int32_t GetEepromPLL22150Configuration(zpCPLL22150&) override { return record("get22150"); }
    int32_t SetPLL22150Configuration(const zpCPLL22150&) override { return record("set22150"); }
    int32_t GetEepromPLL22393Configuration(zpCPLL22393&) override { return record("get22393"); }
    int32_t SetPLL22393Configuration(const zpCPLL22393&) override { return record("set22393"); }

    // Static because the device is moved into the holder when the window opens and the test keeps
    // no pointer to it. The fixture's SetUp puts these four back, otherwise one test's state would
    // leak into the next.
    static inline std::atomic<uint32_t> cycles{0};
    // Has no lock of its own; the clock-chip test reads it only after Configure has seen the
    // download end.
    static inline std::vector<std::string> pllCalls;
    static inline bool unplugged = false;
    static inline bool interfaceLost = false; // the design stops answering as a host interface

private:
    // Answers success so that the caller goes on from the read to the write, and both calls end up
    // in the list in the order they were made.
    int32_t record(const char* call)
    {
        pllCalls.push_back(call);
        return NoError;
    }
    int32_t m_product;
};

// Counts the events of wire-out 0x20. It must be taken off the device before it goes out of scope
// if the device lives longer.
class WireOutCounter : public zpCEventHandler
{
public:
    WireOutCounter()
    {
        // The callback holds `this`, so the counter has to stay where it was built while it is
        // subscribed.
        Subscribe(0x20, WireOutEvent, [this](const Event&) { ++events; });
    }
    int events = 0;
};

// Each test starts with its own main frame and with the process-wide state put back: log, asserts,
// colour pool, preferences and the loopback device's switches. Windows are children of the frame
// and go with it, so the pointers handed out here own nothing.
class DeviceWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearAsserts();
        // Has to come before the frame is made: the frame's placeholder window takes the first
        // colour of the pool, and the colour test counts on that.
        zpCDeviceColorPool::Reset();
        LoopbackTestDevice::cycles = 0;
        LoopbackTestDevice::pllCalls.clear();
        LoopbackTestDevice::unplugged = false;
        LoopbackTestDevice::interfaceLost = false;
        wxGetApp().UpdatePreferences(zpCPreferences());
        frame = new TavrelFrame;
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // half-made frame.
        ASSERT_TRUE(frame->Create());
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        // The frame is deleted from the event loop some time after Destroy. Waiting until no
        // top-level window is left keeps it, and its timers, out of the next test.
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    // The application's record, announced on this frame's signal as the application's frame would.
    void SetPreferences(const zpCPreferences& preferences)
    {
        // The record is stored before the signal goes out, so a listener that asks the application
        // finds the new values as well.
        wxGetApp().UpdatePreferences(preferences);
        if (frame)
            frame->preferencesChanged(preferences);
    }

    // Puts the implementation behind the lock that window and test share. `holder` refers to the
    // latest device only: a test that opens several windows and wants an earlier device keeps a
    // copy of the holder first.
    zpCDeviceWindow* OpenWindow(std::unique_ptr<zpCTavrelImpl> impl)
    {
        holder = zpCTavrelMT(std::make_unique<zpCTavrel>(std::move(impl)));
        return zpCDeviceWindow::Open(frame, holder);
    }
    zpCDeviceWindow* OpenTestDevice() { return OpenWindow(std::make_unique<zpCTestTavrel>("test")); }
    zpCDeviceWindow* OpenLoopback(int32_t product = 0)
    {
        return OpenWindow(std::make_unique<LoopbackTestDevice>(product));
    }

    // The content is nine plain characters, which is enough for the simulated board. The file is
    // closed when the function returns, so it is fully written before anyone opens the path. Each
    // call rewrites the same file and returns the same path.
    static wxString Bitstream()
    {
        const wxString path = wxString::FromUTF8(WindowTest::TestHome()) + "/design.bit";
        wxFFile file(path, "wb");
        file.Write("bitstream");
        return path;
    }

    // Runs a whole configuration to its end. A failed assertion in here leaves only this function
    // and not the calling test, which then goes on and fails at its own checks.
    static void Configure(zpCDeviceWindow* window)
    {
        ASSERT_TRUE(window->StartFPGADownload(Bitstream()));
        // StartFPGADownload returns while the work is still going on. The configure button is
        // disabled for that time, so its being enabled again marks the end, whether the
        // configuration succeeded or not.
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).DownloadButton()->IsEnabled(); }));
    }

    TavrelFrame* frame = nullptr;
    zpCTavrelMT holder;
};

// The state right after opening, before any configuration: the interface is polled four times a
// second, the sensors are read once a second, and the update timer rests because there is no host
// interface to serve yet.
TEST_F(DeviceWindowTest, ShowsTheTestDevicesInformation)
{
    zpCDeviceWindow* window = OpenTestDevice();
    EXPECT_EQ(window->GetSerialNumber(), "test");
    EXPECT_EQ(Controls(window).ModelText(), "Test product");
    EXPECT_EQ(Controls(window).InterfaceText(), "Unknown device interface");
    EXPECT_EQ(Controls(window).FirmwareText(), "Firmware: N/A") << "the device reports no version";
    EXPECT_EQ(window->GetName(), "panel");
    EXPECT_FALSE(window->IsShown()) << "the frame decides when it is shown";

    EXPECT_TRUE(window->IsFPGAConfigurationOffered());
    EXPECT_FALSE(window->IsFlashProgrammingOffered());
    // IsThisEnabled asks for the control's own state, without that of its parents, which IsEnabled
    // would mix in.
    EXPECT_TRUE(Controls(window).DownloadButton()->IsThisEnabled());
    EXPECT_FALSE(Controls(window).FlashButton()->IsShown()) << "no FPGA flash";
    EXPECT_NE(Controls(window).DownloadButton()->GetDropTarget(), nullptr);

    EXPECT_FALSE(window->IsHostInterfaceEnabled()) << "not configured yet";
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel host interface not detected");
    EXPECT_FALSE(Controls(window).UpdateButton()->IsShown());

    EXPECT_TRUE(window->GetTimer(zpCDeviceWindow::HostInterfaceTimerId).IsRunning());
    EXPECT_EQ(window->GetTimer(zpCDeviceWindow::HostInterfaceTimerId).GetInterval(), 250);
    EXPECT_TRUE(window->GetTimer(zpCDeviceWindow::SensorsTimerId).IsRunning());
    EXPECT_EQ(window->GetTimer(zpCDeviceWindow::SensorsTimerId).GetInterval(), 1000);
    EXPECT_FALSE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning());
}

// The window without a device is a normal window in which the device's controls were not created,
// so code that reaches for them must expect null.
TEST_F(DeviceWindowTest, WindowWithoutDeviceShowsOnlyTheLoadButton)
{
    zpCDeviceWindow* window = zpCDeviceWindow::CreateNull(frame);
    EXPECT_EQ(Controls(window).ModelText(), "No connected devices.");
    EXPECT_TRUE(window->GetSerialNumber().empty());
    EXPECT_TRUE(Controls(window).LoadButton()->IsShown());
    EXPECT_FALSE(Controls(window).SettingsButton()) << "a device's control";
    EXPECT_FALSE(Controls(window).DownloadButton()) << "a device's control";
    EXPECT_FALSE(Controls(window).FlashButton()) << "a device's control";
    EXPECT_FALSE(Controls(window).ConnectionIndicator()) << "a device's control";
    EXPECT_FALSE(Controls(window).UpdateButton()) << "a device's control";
    EXPECT_FALSE(Controls(window).InterfaceIcon()) << "a device's control";
    // With no device there is nothing that could have gone away: the window counts as open and a
    // dialog's input is kept.
    EXPECT_TRUE(window->IsDeviceOpen());
    EXPECT_FALSE(window->ShouldDiscardDialogInput());
    EXPECT_FALSE(window->GetTimer(zpCDeviceWindow::HostInterfaceTimerId).IsRunning());
    zpTDeviceInfo info;
    // Asking for the information of a device that is not there is a programming error and throws,
    // rather than giving back an empty record.
    EXPECT_THROW(window->GetDeviceInfo(info), std::logic_error);

    // Opening on an empty holder is refused with null and one assert. SetUp cleared the list, so
    // the count of 1 also shows that nothing before this line asserted.
    EXPECT_EQ(zpCDeviceWindow::Open(frame, zpCTavrelMT()), nullptr);
    EXPECT_EQ(WindowTest::RecordedAsserts().size(), 1u);
}

TEST_F(DeviceWindowTest, SensorValuesRefreshEverySecondUnlessTheDeviceIsBusy)
{
    zpCDeviceWindow* window = OpenTestDevice();
    ASSERT_EQ(Controls(window).SensorValues().size(), 1u);
    ASSERT_NE(Controls(window).SensorsPanel(), nullptr);
    wxStaticText* value = Controls(window).SensorValues()[0];
    // The literal is split after \xB0 because a hex escape takes in the hex digits that follow it,
    // and C is one.
    EXPECT_TRUE(value->GetLabel().EndsWith(wxString::FromUTF8(" \xC2\xB0"
                                                              "C")))
        << value->GetLabel();

    // The simulated temperature moves a quarter degree with every reading.
    const wxString before = value->GetLabel();
    {
        // The tick is handled on this same thread while the lock is held, so the window has to
        // notice that the device is busy and leave without a reading. Waiting for the lock here
        // would hang the program.
        zpCTavrelMT::LockedDevice busy = holder.Lock();
        SendTimerTick(window, zpCDeviceWindow::SensorsTimerId);
        EXPECT_EQ(value->GetLabel(), before);
    }
    // The lock ended with the block, so this tick gets a new reading. Temperatures are shown with
    // one decimal, and a quarter degree is more than that, so the text has to change.
    SendTimerTick(window, zpCDeviceWindow::SensorsTimerId);
    EXPECT_NE(value->GetLabel(), before);
}

// A board of a realm that reports more sensors than any board has.
class CrowdedTestDevice : public zpCTestTavrel
{
public:
    CrowdedTestDevice() : zpCTestTavrel("test") {}
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override
    {
        // Sensor i reads i, so the text of a value tells which sensor it belongs to, and the first
        // and last values show where the list was cut.
        for (int i = 0; i < 20000; ++i)
            zpCvTavrel::AddSensor(sensors, "Sensor " + std::to_string(i), "", zpDEVICESENSOR_INTEGER, 0,
                                  100000, 1, i);
        return NoError;
    }
};

TEST_F(DeviceWindowTest, ABoardReportingThousandsOfSensorsShowsAsManyAsABoardCanHave)
{
    zpCDeviceWindow* window = OpenWindow(std::make_unique<CrowdedTestDevice>());
    const std::vector<wxStaticText*>& values = Controls(window).SensorValues();
    // The surplus is cut from the end: sensors 0 to ZP_MAX_DEVICE_SENSORS - 1 stay in their order
    // and the later ones are dropped.
    ASSERT_EQ(values.size(), ZP_MAX_DEVICE_SENSORS);
    EXPECT_EQ(values.front()->GetLabel(), "0");
    EXPECT_EQ(values.back()->GetLabel(), wxString::Format("%zu", ZP_MAX_DEVICE_SENSORS - 1));
    // Every refresh gets the same bounded list, so the values go on being shown.
    values.back()->SetLabel("");
    // The label was blanked by hand, so its number can come back only through this tick.
    SendTimerTick(window, zpCDeviceWindow::SensorsTimerId);
    EXPECT_EQ(values.back()->GetLabel(), wxString::Format("%zu", ZP_MAX_DEVICE_SENSORS - 1));
}

// A board whose one voltage sensor reads what the test sets.
class SetReadingTestDevice : public zpCTestTavrel
{
public:
    SetReadingTestDevice() : zpCTestTavrel("test") {}
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors) override
    {
        // `reading` is fetched anew on every query, so a test changes it and sends a tick to see
        // the new value.
        zpCvTavrel::AddSensor(sensors, "Core", "", zpDEVICESENSOR_VOLTAGE, -5, 5, 0.01, reading);
        return NoError;
    }
    // Static since the window's side owns the device. It outlives a test, so a test sets it before
    // opening the window.
    static inline double reading = 0.0;
};

// Readings that compare equal but print apart are each shown as they print.
TEST_F(DeviceWindowTest, ASensorGoingToMinusZeroAndBackShowsEachReading)
{
    SetReadingTestDevice::reading = 0.0;
    zpCDeviceWindow* window = OpenWindow(std::make_unique<SetReadingTestDevice>());
    ASSERT_EQ(Controls(window).SensorValues().size(), 1u);
    wxStaticText* value = Controls(window).SensorValues()[0];
    // The first element is spelled out as a pair because it fixes the type of the list; the braced
    // ones after it are converted to that type.
    for (const auto& [reading, shown] : {std::pair(0.0, "0.00 V"), {-0.0, "-0.00 V"}, {0.0, "0.00 V"}})
    {
        SetReadingTestDevice::reading = reading;
        // 0.0 == -0.0 is true, so a refresh that was skipped for equal numbers would leave \"0.00
        // V\" standing at the second step, where \"-0.00 V\" is due.
        SendTimerTick(window, zpCDeviceWindow::SensorsTimerId);
        EXPECT_EQ(value->GetLabel(), shown);
    }
}

TEST_F(DeviceWindowTest, SensorButtonTogglesTheSharedChoice)
{
    zpCDeviceWindow* first = OpenTestDevice();
    // Keeps the first device at hand, since the next opening replaces `holder`.
    zpCTavrelMT firstHolder = holder;
    zpCDeviceWindow* second = OpenTestDevice();
    // The choice starts as shown. This click turns it to hidden and applies it to the clicked
    // window alone; windows already open keep their panel, and later ones start from the new
    // choice.
    WindowTest::ClickButton(*first, zpCDeviceWindow::SensorsButtonId);
    EXPECT_FALSE(Controls(first).SensorsPanel()->IsShown());
    EXPECT_FALSE(first->GetTimer(zpCDeviceWindow::SensorsTimerId).IsRunning());
    EXPECT_TRUE(Controls(second).SensorsPanel()->IsShown());
    EXPECT_FALSE(Controls(OpenTestDevice()).SensorsPanel()->IsShown())
        << "a window opened now follows the choice";

    // The second window still shows its panel while the shared choice says hidden. The click flips
    // the choice, from hidden to shown, and the window takes it over, so the panel stays. Had the
    // click flipped the window's own panel, it would be hidden now.
    WindowTest::ClickButton(*second, zpCDeviceWindow::SensorsButtonId);
    EXPECT_TRUE(Controls(second).SensorsPanel()->IsShown());
    EXPECT_TRUE(Controls(OpenTestDevice()).SensorsPanel()->IsShown())
        << "a window opened now follows the choice";
    EXPECT_TRUE(second->GetTimer(zpCDeviceWindow::SensorsTimerId).IsRunning());
}

// The completed download has to switch on everything that depends on a working design: the
// indicator, the update button and the update timer.
TEST_F(DeviceWindowTest, ConfiguringReportsCompletionAndStartsTheUpdateCycle)
{
    zpCDeviceWindow* window = OpenLoopback();
    Configure(window);

    // The number of milliseconds varies from run to run, so only the text on both sides of it is
    // compared.
    EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration complete ("))
        << window->GetStatusText();
    EXPECT_TRUE(window->GetStatusText().EndsWith(" milliseconds).")) << window->GetStatusText();
    EXPECT_TRUE(Controls(window).FlashButton()->IsThisEnabled());
    EXPECT_TRUE(window->IsHostInterfaceEnabled());
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel enabled");
    EXPECT_TRUE(Controls(window).UpdateButton()->IsShown());
    const zpCBoardTimer& update = window->GetTimer(zpCDeviceWindow::UpdateTimerId);
    EXPECT_TRUE(update.IsRunning());
    // One shot, because the timer is armed again after a cycle has ended. A cycle that takes
    // longer than the period therefore cannot make ticks pile up.
    EXPECT_TRUE(update.IsOneShot());
    // 100 ms is the local period for interval 1 in the table of the period test below.
    EXPECT_EQ(update.GetInterval(), 100);
}

// The host-interface timer polls while the interface is missing; once it answers the update
// cycle watches it, and a cycle that finds it gone hands the watch back to the timer.
TEST_F(DeviceWindowTest, HostInterfaceIsWatchedByTheTimerOrByTheCycleNeverBoth)
{
    zpCDeviceWindow* window = OpenLoopback();
    // References to the window's own timers, so the later checks see their current state and not a
    // copy taken here.
    const zpCBoardTimer& poll = window->GetTimer(zpCDeviceWindow::HostInterfaceTimerId);
    const zpCBoardTimer& update = window->GetTimer(zpCDeviceWindow::UpdateTimerId);
    EXPECT_TRUE(poll.IsRunning());
    Configure(window);
    EXPECT_TRUE(window->IsHostInterfaceEnabled());
    EXPECT_FALSE(poll.IsRunning());
    EXPECT_TRUE(update.IsRunning());

    // Only the device's answer changes here. The polling timer is stopped at this point, so it has
    // to be a running update cycle that notices the loss.
    LoopbackTestDevice::interfaceLost = true;
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !window->IsHostInterfaceEnabled(); }));
    EXPECT_EQ(Controls(window).ConnectionIndicator()->GetToolTipText(), "Tavrel host interface not detected");
    // The poll comes back as a repeating timer at its first period, and the update timer is not
    // armed again; otherwise both would ask the device.
    EXPECT_TRUE(poll.IsRunning());
    EXPECT_FALSE(poll.IsOneShot());
    EXPECT_EQ(poll.GetInterval(), 250);
    EXPECT_FALSE(update.IsRunning());

    LoopbackTestDevice::interfaceLost = false;
    // Now it is the poll that finds the interface, stops itself and starts the cycle again,
    // without a new configuration.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return window->IsHostInterfaceEnabled(); }));
    EXPECT_FALSE(poll.IsRunning());
    EXPECT_TRUE(update.IsRunning());
}

// The window's own controls take part in idle processing a few times a second; the top-level
// windows it owns (panels, dialogs) in every round, as all top-level windows do.
TEST_F(DeviceWindowTest, IdleProcessingReachesItsControlsAndEveryRoundItsOwnWindows)
{
    zpCDeviceWindow* window = OpenTestDevice();
    window->Show();
    bool enable = false;
    // The handler copies `enable` to the control, so a control's state tells whether an update-UI
    // event has reached it since `enable` was last changed.
    auto follow = [&](wxUpdateUIEvent& event) { event.Enable(enable); };
    auto* control = new wxButton(window, wxID_ANY, "control");
    BindUpdateUI(control, follow);
    auto* owned = new wxFrame(window, wxID_ANY, "owned");
    auto* ownedControl = new wxButton(owned, wxID_ANY, "owned control");
    BindUpdateUI(ownedControl, follow);

    // Buttons start out enabled, so each of the three states is a change, and each has to arrive
    // within the single round run for it.
    for (bool state : {false, true, false})
    {
        enable = state;
        WindowTest::RunIdleProcessing(owned);
        EXPECT_EQ(ownedControl->IsEnabled(), state) << "rounds one right after the other";
    }
    enable = true;
    // The window's own control is served only at intervals, so one round may pass it by; the
    // change is awaited instead of being expected at once.
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return control->IsEnabled(); }));
    enable = false;
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !control->IsEnabled(); }));
}

// A control that counts the rounds of idle processing it takes part in.
class IdleRounds : public wxWindow
{
public:
    explicit IdleRounds(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    void OnInternalIdle() override
    {
        ++rounds;
        // The base does the toolkit's own idle work for the control and must still be called.
        wxWindow::OnInternalIdle();
    }
    int rounds = 0;
};

// A control that asks for no idle processing takes the round after it came, when the toolkit
// rebuilds the keyboard order, and after that at most one round per idle interval, however many
// rounds the program runs.
TEST_F(DeviceWindowTest, AControlAskingForNoIdleProcessingTakesTheRoundAfterItCame)
{
    zpCDeviceWindow* window = OpenTestDevice();
    window->Show();
    auto* control = new IdleRounds(window);
    // The new control has to be reached by the very next round, with no interval to wait for,
    // since its arrival alone calls for the keyboard order to be rebuilt.
    WindowTest::RunIdleProcessing(window);
    EXPECT_EQ(control->rounds, 1) << "the round after it came";
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round)
        WindowTest::RunIdleProcessing(window);
    // Dividing two durations gives a plain number of intervals. If the 50 rounds take less than
    // one interval, the control may take part once more; each further full interval allows one
    // more time. The bound follows the clock, so a slow machine does not break the test.
    const auto intervals = (std::chrono::steady_clock::now() - start) / zpCDeviceWindow::ControlsIdleInterval;
    // The round after the control came was counted above and is taken off here.
    EXPECT_LE(control->rounds - 1, intervals + 1) << kRounds << " rounds";
}

// The controls asking for update-UI events are looked for when a control comes or goes: one that
// comes within a panel of the window is served round after round, one that went is dropped, and
// one that comes later is served from then on.
TEST_F(DeviceWindowTest, UpdateUIReachesTheControlsAskingForItAsTheyComeAndGo)
{
    zpCDeviceWindow* window = OpenTestDevice();
    window->Show();
    wxWindow* inner = Controls(window).SensorsPanel();
    ASSERT_NE(inner, nullptr);
    inner->Show();
    bool enable = false;
    int served = 0;
    auto follow = [&](wxUpdateUIEvent& event)
    {
        // Counts the events themselves, apart from their effect, for the check at the end that
        // they keep coming when nothing changes.
        ++served;
        event.Enable(enable);
    };
    // Flips the wanted state and waits for the control to follow, giving up at the first change
    // that does not arrive. A new button is already enabled, so `true` may hold at once; the
    // `false` and the `true` after it need an event each.
    auto followsEveryChange = [&](wxWindow* control)
    {
        for (bool state : {true, false, true})
        {
            enable = state;
            if (!WindowTest::PumpUntil([&] { return control->IsEnabled() == state; }))
                return false;
        }
        return true;
    };

    auto* nested = new wxButton(inner, wxID_ANY, "nested");
    BindUpdateUI(nested, follow);
    EXPECT_TRUE(followsEveryChange(nested)) << "a control within a panel of the window";

    // The child goes before the next one is created, and the pump gives the window time to notice.
    // The later button then has to be found by a new search and not by one made while the first
    // still existed.
    nested->Destroy();
    WindowTest::Pump();
    auto* later = new wxButton(window, wxID_ANY, "later");
    BindUpdateUI(later, follow);
    EXPECT_TRUE(followsEveryChange(later)) << "a control that came after one went";
    // The state has settled by now, so the two further events show regular service and not a
    // response to a change.
    served = 0;
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return served >= 2; })) << "served round after round";
}

// What a user needs of the idle processing of the window's own controls: Tab follows the controls
// that come, go or change state, in the window itself and in a panel within it.
TEST_F(DeviceWindowTest, TheKeyboardOrderFollowsControlsThatComeGoOrChangeState)
{
    zpCDeviceWindow* window = OpenTestDevice();
    window->Show();
    // Waits for the window to be really on screen before the native keyboard order is read.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    wxWindow* inner = Controls(window).SensorsPanel();
    ASSERT_NE(inner, nullptr);
    inner->Show();
    // Reads the toolkit's list afresh on each call, because it is rebuilt in idle processing, and
    // looks for the control by its native widget.
    auto inChain = [](wxWindow* container, wxWindow* control)
    {
        const std::vector<GtkWidget*> chain = ReadNativeFocusChain(container);
        return std::find(chain.begin(), chain.end(), control->m_widget) != chain.end();
    };
    // The cast gives both entries of the list the same type. The second pass repeats the steps one
    // level down, in a panel that is itself a child of the window.
    for (wxWindow* container : {static_cast<wxWindow*>(window), inner})
    {
        SCOPED_TRACE(container == window ? "in the window" : "in a panel within it");
        WindowTest::Pump();
        auto* first = new wxButton(container, wxID_ANY, "first");
        auto* second = new wxButton(container, wxID_ANY, "second");
        EXPECT_TRUE(
            WindowTest::PumpUntil([&] { return inChain(container, first) && inChain(container, second); }))
            << "controls that came";
        // The native pointer is taken while the button still exists. Afterwards it is only
        // compared with the entries of the chain and never followed.
        GtkWidget* gone = first->m_widget;
        first->Destroy();
        EXPECT_TRUE(WindowTest::PumpUntil(
            [&]
            {
                const std::vector<GtkWidget*> chain = ReadNativeFocusChain(container);
                return std::find(chain.begin(), chain.end(), gone) == chain.end();
            }))
            << "a control that went";
        // The chain holds a control whatever its state (Tab passes over one hidden or disabled),
        // and one that comes hidden and disabled, to be shown and enabled later.
        second->Disable();
        second->Hide();
        auto* third = new wxButton(container, wxID_ANY, "third");
        third->Disable();
        third->Hide();
        // Waiting for the third button means waiting for a rebuild that happened after the second
        // was hidden and disabled, so the check of the second below looks at the new order.
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return inChain(container, third); }))
            << "a control that came hidden";
        EXPECT_TRUE(inChain(container, second)) << "a control hidden and disabled";
        for (wxWindow* control : {second, third})
        {
            control->Enable();
            control->Show();
        }
        // Gives the window the chance to rebuild the order after the change of state; both buttons
        // must still be in it.
        WindowTest::Pump();
        EXPECT_TRUE(inChain(container, second) && inChain(container, third))
            << "controls shown and enabled again";
        // Leaves the container without the test's buttons before the next pass.
        second->Destroy();
        third->Destroy();
    }
}

TEST_F(DeviceWindowTest, UpdateTimerServesWireOutEventsAtTheChosenPeriod)
{
    zpCPreferences fast;
    fast.WireUpdateInterval = 2;
    // Set before the window is opened, so its update timer is armed with the short period from the
    // start.
    SetPreferences(fast);
    zpCDeviceWindow* window = OpenLoopback();
    WireOutCounter counter;
    // Added before the configuration starts the cycles, since events and cycles are compared below
    // and an uncounted first cycle would make them differ. The lock lasts for this one statement;
    // held longer, it would make the cycles find the device busy.
    holder.Lock()->AddEventHandler(&counter);
    Configure(window);

    EXPECT_EQ(window->GetTimer(zpCDeviceWindow::UpdateTimerId).GetInterval(), 25);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return counter.events >= 10; }));
    // The device changes the word in each cycle, so there is one event per cycle: after ten cycles
    // the word is 10 and ten events have been counted.
    EXPECT_EQ(static_cast<uint32_t>(counter.events), LoopbackTestDevice::cycles.load());
    EXPECT_TRUE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning()) << "re-armed after each cycle";

    // A changed preference restarts the running timer with the new period at once.
    zpCPreferences slow;
    // 7 is none of the intervals with a period of their own and gives the slow 200 ms.
    slow.WireUpdateInterval = 7;
    SetPreferences(slow);
    EXPECT_EQ(window->GetTimer(zpCDeviceWindow::UpdateTimerId).GetInterval(), 200);
    // The counter is a local of this test, while the window and its cycle live on until TearDown;
    // a handler left behind would be called after its end.
    holder.Lock()->RemoveAllEventHandlers();
}

TEST_F(DeviceWindowTest, BusyDeviceSkipsTheCycleButKeepsTheTimerArmed)
{
    zpCDeviceWindow* window = OpenLoopback();
    Configure(window);
    // No events are run between this reading and the comparison, so the tick sent below is the
    // only thing that could add a cycle.
    const uint32_t before = LoopbackTestDevice::cycles;
    {
        zpCTavrelMT::LockedDevice busy = holder.Lock();
        SendTimerTick(window, zpCDeviceWindow::UpdateTimerId);
    }
    EXPECT_EQ(LoopbackTestDevice::cycles.load(), before);
    // The timer is one-shot, so a skipped cycle has to arm it as well; otherwise one busy moment
    // would end the updates for good.
    EXPECT_TRUE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning());
    EXPECT_TRUE(window->IsDeviceOpen()) << "a busy device counts as present";
}

TEST_F(DeviceWindowTest, UpdateToggleStopsAndRestartsTheCycle)
{
    zpCDeviceWindow* window = OpenLoopback();
    Configure(window);
    // Updates are on after the configuration, so the first click turns them off. The tooltip names
    // what the next click will do, not the current state.
    WindowTest::ClickButton(*window, zpCDeviceWindow::UpdateButtonId);
    EXPECT_FALSE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning());
    EXPECT_EQ(Controls(window).UpdateButton()->GetToolTipText(), "Enable WireOut and TriggerOut updates");

    zpCPreferences fast;
    fast.WireUpdateInterval = 2;
    // A new period restarts a timer that runs, but must not start one the user has switched off.
    SetPreferences(fast);
    EXPECT_FALSE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning()) << "off stays off";

    WindowTest::ClickButton(*window, zpCDeviceWindow::UpdateButtonId);
    EXPECT_TRUE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning());
    // The period chosen while the updates were off is picked up when they are switched on again.
    EXPECT_EQ(window->GetTimer(zpCDeviceWindow::UpdateTimerId).GetInterval(), 25);
    EXPECT_EQ(Controls(window).UpdateButton()->GetToolTipText(), "Disable WireOut and TriggerOut updates");

    // The same stop from code and not by the button: afterwards the updates count as disabled and
    // the timer rests.
    window->DisableUpdates();
    EXPECT_FALSE(window->AreUpdatesEnabled());
    EXPECT_FALSE(window->GetTimer(zpCDeviceWindow::UpdateTimerId).IsRunning());
}

// Intervals 1 and 2 have periods of their own; 0, 3 and 7 get the slow 200 ms. A remote device
// takes ten times as long in each row, for example 25 ms becomes 250 ms.
TEST(DeviceWindowPeriod, FollowsThePreferenceAndIsSlowerForRemoteDevices)
{
    const struct
    {
        uint32_t interval;
        int local, remote;
    } cases[] = {{0, 200, 2000}, {1, 100, 1000}, {2, 25, 250}, {3, 200, 2000}, {7, 200, 2000}};
    for (const auto& c : cases)
    {
        zpCPreferences preferences;
        preferences.WireUpdateInterval = c.interval;
        EXPECT_EQ(zpCDeviceWindow::GetWireUpdatePeriod(preferences), c.local) << c.interval;
        EXPECT_EQ(zpCDeviceWindow::GetWireUpdatePeriod(preferences, true), c.remote) << c.interval;
    }
}

// Sends the window the event that ends a download, with results of the test's choice, so the texts
// can be checked without a real download for each of them.
TEST_F(DeviceWindowTest, ConfigurationResultsInTheStatusLine)
{
    zpCDeviceWindow* window = OpenTestDevice();
    const struct
    {
        // Zero or more is the time taken in milliseconds; a negative number is an error code. 0 is
        // therefore a success that took no measurable time.
        int result;
        const char* text;
    } cases[] = {
        {1234, "FPGA configuration complete (1234 milliseconds)."},
        {0, "FPGA configuration complete (0 milliseconds)."},
        {-3, "FPGA configuration failed: Done did not go high"},
        {-4, "FPGA configuration failed: transfer error"},
        {-5, "FPGA configuration failed: communication error"},
        {-6, "FPGA configuration failed: Invalid bitstream"},
        {-7, "FPGA configuration failed: File error"},
    };
    for (const auto& c : cases)
    {
        wxCommandEvent done(EVT_FPGA_DOWNLOAD_DONE, 0);
        done.SetInt(c.result);
        // The event is handled before this call returns, so the status text can be read right
        // away.
        window->ProcessWindowEvent(done);
        EXPECT_EQ(window->GetStatusText(), c.text);
        EXPECT_TRUE(Controls(window).DownloadButton()->IsThisEnabled());
    }

    // A code without a text of its own still reads as a failure, never as the earlier success.
    for (int code : {-2, -15, -99})
    {
        wxCommandEvent complete(EVT_FPGA_DOWNLOAD_DONE, 0);
        complete.SetInt(10);
        window->ProcessWindowEvent(complete);
        wxCommandEvent failed(EVT_FPGA_DOWNLOAD_DONE, 0);
        failed.SetInt(code);
        window->ProcessWindowEvent(failed);
        EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration failed: ")) << code;
        EXPECT_FALSE(window->GetStatusText().Contains("complete")) << code;
    }
    wxCommandEvent timeout(EVT_FPGA_DOWNLOAD_DONE, 0);
    timeout.SetInt(-2);
    window->ProcessWindowEvent(timeout);
    // -2 has no text of the window's own, so the library's message for that code follows the
    // prefix.
    EXPECT_EQ(window->GetStatusText(), wxString("FPGA configuration failed: ") + zpGetErrorMessage(-2));

    // A configuration whose worker threw ends as a failure with what went wrong.
    wxCommandEvent threw(EVT_FPGA_DOWNLOAD_DONE, 0);
    // When the event carries a string, it takes the place of the text that belongs to the code.
    threw.SetInt(zpCTavrel::Failed);
    threw.SetString("not enough memory");
    window->ProcessWindowEvent(threw);
    EXPECT_EQ(window->GetStatusText(), "FPGA configuration failed: not enough memory");
    EXPECT_TRUE(Controls(window).DownloadButton()->IsThisEnabled());
}

TEST_F(DeviceWindowTest, ABitstreamThatCannotBeReadIsAFileErrorNamingTheFileAndWhy)
{
    const std::string home = WindowTest::TestHome() + "/bitstreams";
    // Leftovers of an interrupted run have to go first: creating a link or a pipe fails where the
    // name already exists.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/folder.bit");
    // The temporary stream creates the file and closes it again at once, leaving it with a length
    // of zero.
    std::ofstream(home + "/empty.bit");
    // The target of the link is never created. The expected reason is thus the same as for a name
    // that does not exist.
    std::filesystem::create_symlink(home + "/gone.bit", home + "/dangling.bit");
    // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does here,
    // so the kind of file has to be found out before it is opened.
    ASSERT_EQ(::mkfifo((home + "/fifo.bit").c_str(), 0600), 0);
    // An endless source behind a link. The answer has to depend on what the link leads to; the
    // link itself and the .bit ending say nothing.
    std::filesystem::create_symlink("/dev/zero", home + "/zero.bit");
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"none.bit", "No such file or directory"},
        {"empty.bit", "File is empty"},
        {"folder.bit", "Is a directory"},
        {"dangling.bit", "No such file or directory"},
        // Once the worker waited for a writer and the gauge ran for ever; closing the main window
        // then waited for the worker.
        {"fifo.bit", "Not a regular file"},
        // Once read until the memory ran out.
        {"zero.bit", "Not a regular file"},
    };
    // Each case gets a window of its own, whose status text starts out empty, so the first text
    // that appears is the result of this case.
    for (const auto& c : cases)
    {
        zpCDeviceWindow* window = OpenTestDevice();
        const wxString path = wxString::FromUTF8(home + "/" + c.name);
        // Starting succeeds even for a file that cannot be read; the failure is reported later, in
        // the status line.
        ASSERT_TRUE(window->StartFPGADownload(path));
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return !window->GetStatusText().empty(); })) << c.name;
        EXPECT_EQ(window->GetStatusText(),
                  "FPGA configuration failed: File error\n" + path + ": " + c.reason);
        EXPECT_FALSE(window->IsHostInterfaceEnabled());
        EXPECT_TRUE(Controls(window).DownloadButton()->IsThisEnabled()) << c.name;
        window->Destroy();
        WindowTest::Pump();
    }
    std::filesystem::remove_all(home);
}

TEST_F(DeviceWindowTest, ClockChipIsProgrammedFirstWhereTheBoardAndPreferenceAskForIt)
{
    // Products 1 and 25 use the 22150 calls, 3 and 14 the 22393 calls. Product 9 makes neither
    // although the preference is on, and product 1 makes none once the preference is off.
    const struct
    {
        int32_t product;
        bool preference;
        std::vector<std::string> calls;
    } cases[] = {
        {1, true, {"get22150", "set22150"}},
        {25, true, {"get22150", "set22150"}},
        {3, true, {"get22393", "set22393"}},
        {14, true, {"get22393", "set22393"}},
        {9, true, {}},
        {1, false, {}},
    };
    for (const auto& c : cases)
    {
        zpCPreferences preferences;
        preferences.ConfigPLLBeforeDownload = c.preference;
        SetPreferences(preferences);
        // The list is shared by the devices of all the rows, so the calls of the row before are
        // removed.
        LoopbackTestDevice::pllCalls.clear();
        zpCDeviceWindow* window = OpenLoopback(c.product);
        Configure(window);
        // Comparing the whole list checks the order too: the configuration is read from the EEPROM
        // before it is set, and no other clock-chip call is made.
        EXPECT_EQ(LoopbackTestDevice::pllCalls, c.calls) << "product " << c.product;
        window->Destroy();
    }
}

TEST_F(DeviceWindowTest, DropTargetTakesExactlyOneFile)
{
    zpCDeviceWindow* window = OpenLoopback();
    // The control hands out its drop target as the general type; as a file target it can be given
    // a list of files directly, without a real drag.
    auto* target = dynamic_cast<wxFileDropTarget*>(Controls(window).DownloadButton()->GetDropTarget());
    ASSERT_TRUE(target);
    wxArrayString two;
    two.Add(Bitstream());
    two.Add(Bitstream());
    // The number of entries decides, not their content: both name the same valid bitstream and are
    // still refused.
    EXPECT_FALSE(target->OnDropFiles(0, 0, two));
    EXPECT_TRUE(Controls(window).DownloadButton()->IsThisEnabled()) << "nothing started";

    wxArrayString one;
    one.Add(Bitstream());
    EXPECT_TRUE(target->OnDropFiles(0, 0, one));
    // The accepted drop starts a download that goes on after OnDropFiles has returned.
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&] { return window->GetStatusText().StartsWith("FPGA configuration complete"); }));
}

// A board whose configuration waits until the test lets it go on.
class HeldConfigurationTestDevice : public zpCTestTavrel
{
public:
    HeldConfigurationTestDevice() : zpCTestTavrel("test") {}
    int32_t ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                          void* context) override
    {
        // Raised before the wait begins, so the test can tell that the configuration has been
        // entered and is now being held.
        configuring = true;
        // This keeps the calling thread until `held` is cleared. The download calls it away from
        // the window's thread, which is why the test can go on running events meanwhile.
        while (held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return zpCTestTavrel::ConfigureFPGA(data, length, progress, context);
    }
    // Atomic because the test's thread and the one that configures use both flags at the same
    // time.
    static inline std::atomic<bool> held{false};
    static inline std::atomic<bool> configuring{false};
};

// While a bitstream downloads, the configure and flash buttons are greyed out and the gauge stands
// where the status line was; once it has ended the status line is back with the result.
TEST_F(DeviceWindowTest, WhileABitstreamDownloadsTheButtonsWaitAndTheGaugeTakesTheStatusLinesPlace)
{
    HeldConfigurationTestDevice::held = false;
    zpCDeviceWindow* window = OpenWindow(std::make_unique<HeldConfigurationTestDevice>());
    window->Show();
    // A first configuration, not held, puts a result in the status line, which makes it possible
    // to find that line by its text below.
    Configure(window);
    // The status line is the text that shows the result.
    wxWindow* statusLine = nullptr;
    for (wxWindow* child : window->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child);
            text && text->GetLabel() == window->GetStatusText())
            statusLine = text;
    ASSERT_TRUE(statusLine);
    wxWindow* gauge = window->FindWindow("gauge");
    ASSERT_TRUE(gauge);
    wxWindow* download = Controls(window).DownloadButton();
    wxWindow* flash = Controls(window).FlashButton();
    // The state outside a download. It is checked before the held download and again after it, so
    // the second call shows that everything was put back.
    const auto idle = [&]
    {
        EXPECT_TRUE(download->IsThisEnabled());
        EXPECT_TRUE(flash->IsThisEnabled());
        EXPECT_TRUE(statusLine->IsShown());
        EXPECT_FALSE(gauge->IsShown());
    };
    idle();

    // Both flags are set before the start: `held` so that the download cannot slip through, and
    // `configuring` because the first configuration left it true and would end the wait below at
    // once.
    HeldConfigurationTestDevice::held = true;
    HeldConfigurationTestDevice::configuring = false;
    // Let go whatever fails below: the window waits for its download when it goes.
    struct LetGo
    {
        // Also runs when an assertion leaves the test early, and before TearDown destroys the
        // window; without it the download would never end and neither would the wait for it.
        ~LetGo() { HeldConfigurationTestDevice::held = false; }
    } letGo;
    ASSERT_TRUE(window->StartFPGADownload(Bitstream()));
    // From here on the download is stuck inside the board, so the checks that follow cannot be
    // overtaken by its end.
    ASSERT_TRUE(WindowTest::PumpUntil([] { return HeldConfigurationTestDevice::configuring.load(); }));
    EXPECT_FALSE(download->IsThisEnabled());
    EXPECT_FALSE(flash->IsThisEnabled());
    EXPECT_FALSE(statusLine->IsShown());
    // The gauge may come a little after the buttons have changed, so it is awaited.
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return gauge->IsShown(); }));

    HeldConfigurationTestDevice::held = false;
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return download->IsThisEnabled(); }));
    idle();
    EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration complete")) << window->GetStatusText();
}

// The configure button's file dialog left with Cancel starts nothing and leaves the remembered
// bitstream as it was.
TEST_F(DeviceWindowTest, ACancelledBitstreamDialogLeavesTheSettingsAlone)
{
    zpCDeviceWindow* window = OpenLoopback();
    // Known values are written first, so that any change made on the way through the dialog would
    // show.
    wxConfigBase::Get()->Write("MainWindow/LastBitfilePath", "/kept");
    wxConfigBase::Get()->Write("MainWindow/LastBitfile", "/kept/design.bit");
    WindowTest::ClearDialogs();
    // The answer is prepared before the click, because the dialog opens inside the click and
    // nobody is there to close it.
    WindowTest::AnswerDialogs("wxFileDialog", wxID_CANCEL);
    WindowTest::ClickButton(*window, zpCDeviceWindow::DownloadButtonId);
    EXPECT_EQ(WindowTest::RecordedDialogTexts().size(), 1u) << "the file dialog came";
    EXPECT_TRUE(Controls(window).DownloadButton()->IsThisEnabled()) << "nothing started";
    EXPECT_TRUE(window->GetStatusText().empty()) << window->GetStatusText();
    // The default is empty, so a removed entry would fail the comparison as well as a changed one.
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastBitfilePath", wxString()), "/kept");
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastBitfile", wxString()), "/kept/design.bit");
}

TEST_F(DeviceWindowTest, ChosenBitstreamIsRememberedAndConfigured)
{
    zpCDeviceWindow* window = OpenLoopback();
    const wxString path = Bitstream();
    // Takes the path straight to the step that remembers and configures it, with no dialog to
    // answer.
    window->DownloadChosenFile(path);
    ASSERT_TRUE(WindowTest::PumpUntil(
        [&] { return window->GetStatusText().StartsWith("FPGA configuration complete"); }));
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastBitfile", wxString()), path);
    // The folder has an entry of its own beside the full path, and both have to follow the chosen
    // file.
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastBitfilePath", wxString()),
              wxFileName(path).GetPath());
}

TEST_F(DeviceWindowTest, BitstreamWhosePathIsOutsideAsciiIsConfigured)
{
    zpCDeviceWindow* window = OpenLoopback();
    // The name holds a two-byte and a three-byte UTF-8 character. The second is outside Latin-1,
    // so a conversion to a single-byte Latin-1 name on the way to the file would lose it.
    const wxString path =
        wxString::FromUTF8(WindowTest::TestHome()) + wxString::FromUTF8("/d\xC3\xA9sign\xE2\x82\xAC.bit");
    {
        // The inner block closes the file, so its content is on disk before the download reads it.
        wxFFile file(path, "wb");
        ASSERT_TRUE(file.IsOpened());
        file.Write("bitstream");
    }
    ASSERT_TRUE(window->StartFPGADownload(path));
    // Waits for any result and not just for success, so a failure shows its text in the check
    // below and does not end as a mere timeout.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return !window->GetStatusText().empty(); }));
    EXPECT_TRUE(window->GetStatusText().StartsWith("FPGA configuration complete")) << window->GetStatusText();
}

TEST_F(DeviceWindowTest, DialogInputIsDiscardedOnceTheDeviceIsGone)
{
    zpCDeviceWindow* window = OpenLoopback();
    EXPECT_FALSE(window->ShouldDiscardDialogInput());
    LoopbackTestDevice::unplugged = true;
    EXPECT_FALSE(window->IsDeviceOpen());
    {
        // The device is already unplugged, but while it is locked the window cannot ask it and
        // assumes it is present, so a dialog's input is not thrown away on a guess.
        zpCTavrelMT::LockedDevice busy = holder.Lock();
        EXPECT_FALSE(window->ShouldDiscardDialogInput()) << "a busy device is a present device";
    }
    EXPECT_TRUE(window->ShouldDiscardDialogInput());
    // Exactly one message: only the call that decided to discard reports it. The two earlier calls
    // and IsDeviceOpen leave nothing in the log.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Status, "Device disconnected, dialog input discarded."), 1);
}

TEST_F(DeviceWindowTest, ScanDropsTheWindowOfADeviceThatStoppedAnswering)
{
    // A weak reference turns null when the window is deleted, which is how the test sees its end
    // without touching a dead pointer.
    wxWeakRef<zpCDeviceWindow> window(OpenLoopback());
    // The window was opened directly and not by the frame's own scan, so it is entered by hand
    // under its serial number.
    frame->devices["test"] = window.get();
    frame->ScanUSB();
    EXPECT_EQ(frame->devices.count("test"), 1u) << "still answering";

    LoopbackTestDevice::unplugged = true;
    frame->ScanUSB();
    // The entry is gone as soon as the scan returns, while the window itself may last until events
    // have run.
    EXPECT_EQ(frame->devices.count("test"), 0u);
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !window; }));
}

TEST_F(DeviceWindowTest, RemovalClosesTheWindowAfterTheModalDialogsAbove)
{
    wxWeakRef<zpCDeviceWindow> window(OpenTestDevice());
    auto* dialog = new wxDialog(frame, wxID_ANY, "modal");
    // Tells the modal-dialog hooks that a dialog has been entered, without the blocking loop of a
    // real ShowModal, so the test keeps control.
    wxModalDialogHook::CallEnter(dialog);
    frame->deviceRemoved("test");
    // Plenty of rounds in which the window could go; it must survive them, since the code below a
    // modal dialog may still be using it.
    WindowTest::Pump(20);
    ASSERT_TRUE(window);
    // With the last modal dialog gone the window is hidden at once and deleted later from the
    // event loop.
    wxModalDialogHook::CallExit(dialog);
    EXPECT_FALSE(window->IsShown());
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return !window; }));
    dialog->Destroy();
}

TEST_F(DeviceWindowTest, ColoursComeFromThePoolAndGoBack)
{
    // The frame's placeholder, a window without a device, was made first and holds Red.
    EXPECT_FALSE(zpCDeviceColorPool::IsAvailable(wxColour(255, 0, 0)));
    // The order in which the pool gives out what is left after Red. With these five taken it is
    // empty, and the next window gets an invalid colour.
    const wxColour order[] = {wxColour(255, 165, 0), wxColour(0, 255, 0), wxColour(255, 255, 0),
                              wxColour(128, 0, 128), wxColour(0, 0, 255)};
    std::vector<zpCDeviceWindow*> windows;
    for (const wxColour& expected : order)
    {
        windows.push_back(zpCDeviceWindow::CreateNull(frame));
        EXPECT_EQ(windows.back()->GetDeviceColor().GetRGB(), expected.GetRGB());
    }
    EXPECT_FALSE(zpCDeviceWindow::CreateNull(frame)->GetDeviceColor().IsOk()) << "the pool is empty";

    // A child window is deleted within Destroy, so its colour is back in the pool by the next
    // line.
    windows[1]->Destroy(); // Green goes back
    EXPECT_TRUE(zpCDeviceColorPool::IsAvailable(wxColour(0, 255, 0)));
    // Green is the only free colour at this point, so the new window can get no other.
    EXPECT_EQ(zpCDeviceWindow::CreateNull(frame)->GetDeviceColor().GetRGB(), wxColour(0, 255, 0).GetRGB());

    // The new colour is not one of the pool's; the change gives back the window's old one, which
    // the next window then receives.
    windows[0]->DoChangeDeviceColor(wxColour(1, 2, 3)); // Orange goes back
    EXPECT_EQ(windows[0]->GetDeviceColor().GetRGB(), wxColour(1, 2, 3).GetRGB());
    EXPECT_EQ(zpCDeviceWindow::CreateNull(frame)->GetDeviceColor().GetRGB(), wxColour(255, 165, 0).GetRGB());

    // This window held Yellow, which becomes free. Blue is still in use by windows[4], so two
    // windows now share it.
    windows[2]->DoChangeDeviceColor(wxColour(0, 0, 255)); // a pool colour chosen by hand is not taken
    EXPECT_TRUE(zpCDeviceColorPool::IsAvailable(wxColour(255, 255, 0)));
    EXPECT_FALSE(zpCDeviceColorPool::IsAvailable(wxColour(0, 0, 255)));
    // None of the exchanges above gave a colour back twice, which the pool would have reported.
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

TEST(DeviceColorPool, ReleasingAFreeColourIsReported)
{
    WindowTest::ClearAsserts();
    zpCDeviceColorPool::Reset();
    // After the reset every pool colour is free, so this gives back one that nobody took.
    zpCDeviceColorPool::Release(wxColour(255, 0, 0));
    EXPECT_EQ(WindowTest::RecordedAsserts(),
              std::vector<wxString>{"Color was already available although it was in use?"});
    zpCDeviceColorPool::Release(wxColour(1, 2, 3)); // not a pool colour: ignored
    EXPECT_EQ(WindowTest::RecordedAsserts().size(), 1u);
}

// The fields that are not set stay zero; the tests below vary only type and value.
zpTDeviceSensor Sensor(int32_t type, double value)
{
    zpTDeviceSensor sensor{};
    sensor.type = type;
    sensor.value = value;
    return sensor;
}

TEST(SensorFormat, EachTypeHasItsText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Types 2 and 7 cut the fraction off (-7.9 gives -7, 1234.9 gives 1234), while type 6 rounds
    // to one decimal (41.26 gives 41.3). A boolean other than 0 and 1 is an error. NaN, infinity
    // and numbers too large for an integer read N/A, since converting such a value to an integer
    // is undefined in C++.
    const struct
    {
        int32_t type;
        double value;
        const char* text;
    } cases[] = {
        {0, 5.0, "N/A"},
        {1, 1.0, "True"},
        {1, 0.0, "False"},
        {1, 0.5, "ERROR"},
        {2, -7.9, "-7"},
        {2, 1e12, "N/A"},
        {2, nan, "N/A"},
        {3, 1.5, "1.500000"},
        {3, inf, "N/A"},
        {4, 3.3, "3.30 V"},
        {5, 0.1234, "0.123 A"},
        {6, 41.26,
         "41.3 \xC2\xB0"
         "C"},
        {6, nan, "N/A"},
        {7, 1234.9, "1234 RPM"},
        {7, -1e300, "N/A"},
        {7, nan, "N/A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(Sensor(c.type, c.value)), wxString::FromUTF8(c.text))
            << c.type << " " << c.value;

    WindowTest::ClearAsserts();
    // 8 lies past the last known type: it gets a text of its own and an assert, so a type added
    // without a format is noticed.
    EXPECT_EQ(FormatValue(Sensor(8, 1.0)), "UNKNOWN");
    EXPECT_EQ(WindowTest::RecordedAsserts(), std::vector<wxString>{"Unknown sensor type"});
}

TEST(DeviceWindowLook, InterfaceTextAndImage)
{
    // Interfaces 1 and 3 are both USB and the speed picks text and image: 0 and 1 share one image,
    // 2 and 3 have their own. Speed 4 is unknown even on a USB interface, and interface 0 is
    // unknown even with a valid speed.
    const struct
    {
        int32_t deviceInterface, speed;
        const char* text;
        const char* bitmap;
    } cases[] = {
        {2, 3, "PCI Express", "pci_express"},
        {3, 2, "USB Hi-Speed", "usb_20"},
        {1, 0, "USB Low Speed", "usb_10"},
        {1, 1, "USB Full Speed", "usb_10"},
        {3, 3, "USB SuperSpeed", "usb_30"},
        {3, 4, "Unknown device interface", "ethernet"},
        {0, 2, "Unknown device interface", "ethernet"},
    };
    for (const auto& c : cases)
    {
        const zpCDeviceWindow::InterfaceLook look =
            zpCDeviceWindow::GetInterfaceLook(c.deviceInterface, c.speed);
        EXPECT_EQ(look.text, c.text);
        // Compares the characters of the two names; a plain comparison would compare their
        // addresses.
        EXPECT_STREQ(look.bitmap, c.bitmap);
    }
}

// A grid takes a third of the sensors, rounded up, until none are left. For 7 that is 3, so the
// grids get 3, 3 and 1; for 4 it is 2, which gives 2, 2 and 0.
TEST(DeviceWindowLook, SensorsSpreadOverThreeGrids)
{
    // The outer parentheses keep the commas in the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(zpCDeviceWindow::SplitSensors(7), (std::array<int, 3>{3, 3, 1}));
    EXPECT_EQ(zpCDeviceWindow::SplitSensors(4), (std::array<int, 3>{2, 2, 0}));
    EXPECT_EQ(zpCDeviceWindow::SplitSensors(1), (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(zpCDeviceWindow::SplitSensors(9), (std::array<int, 3>{3, 3, 3}));
}

} // namespace
