// The flash programming dialog in a device window on a simulated board: the window's flash
// command opens it, and the outcome lands in the window's status line; a board without a system
// flash is offered the dialog too.

#include "DeviceWindowToolsTest.h"
#include "FlashDialogSteps.h"
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"

#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

namespace
{

using namespace FlashDialogSteps;
using FlashProgramDlgTest = DeviceWindowToolsTest;

// The whole road: the window's flash command opens the dialog, the file goes into the system
// flash on the worker with the gauge moving up to 100, and the message lands in the window.
TEST_F(FlashProgramDlgTest, ProgramsTheSystemFlashAndShowsTheOutcomeInTheWindow)
{
    OpenWindow();
    const std::vector<uint8_t> data = Pattern(5000);
    const wxString path = WriteFile(data, "system.bin");
    window->SetStatusText("stale");
    std::vector<int> gaugeValues;
    DialogSteps<zpCFlashProgramDlg> steps(
        [&](zpCFlashProgramDlg& dialog)
        {
            EXPECT_EQ(window->GetStatusText(), "") << "cleared first";
            EXPECT_EQ(dialog.GetTitle(), "Flash Programming");
            EXPECT_EQ(Control<wxStaticText>(&dialog, "label_serial")->GetLabel(), "1A2B3C4D5E");
            Control<wxFilePickerCtrl>(&dialog, "fpick_program")->SetPath(path);
            SetStartSector(dialog, 20);
            Settle(dialog);
            EXPECT_TRUE(StartButton(dialog)->IsEnabled())
                << Control<wxStaticText>(&dialog, "msg_error")->GetLabel();
            Click(StartButton(dialog));
            EXPECT_TRUE(dialog.IsStarted());
            EXPECT_EQ(dialog.GetStatusText(), "Operation in progress...");
            EXPECT_FALSE(StartButton(dialog)->IsEnabled());
            auto* gauge = Control<wxGauge>(&dialog, "progress");
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&]
                {
                    if (gaugeValues.empty() || gaugeValues.back() != gauge->GetValue())
                        gaugeValues.push_back(gauge->GetValue());
                    return StartButton(dialog)->GetLabel() == "&Close" ||
                           StartButton(dialog)->GetLabel() == "Close";
                }));
            gaugeValues.push_back(gauge->GetValue());
            // The outcome reads as a success: not in the colour of the errors shown before it.
            Settle(dialog);
            auto* message = Control<wxStaticText>(&dialog, "msg_error");
            EXPECT_EQ(message->GetLabel(), "Flash programming completed successfully.");
            EXPECT_EQ(message->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
            EXPECT_TRUE(StartButton(dialog)->IsEnabled());
            EXPECT_FALSE(dialog.FindWindow(wxID_CANCEL)->IsEnabled());
            return wxID_OK;
        });
    WindowTest::ClickButton(*window, zpCDeviceWindow::FlashButtonId);
    ASSERT_TRUE(steps.Ran());

    EXPECT_EQ(window->GetStatusText(), "Flash programming completed successfully.");
    auto bytes = firmware->SystemFlash().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20 * kSector, bytes.begin() + 20 * kSector + data.size()),
              data);
    ASSERT_FALSE(gaugeValues.empty());
    EXPECT_EQ(gaugeValues.back(), 100);
    EXPECT_TRUE(std::is_sorted(gaugeValues.begin(), gaugeValues.end()))
        << testing::PrintToString(gaugeValues);
    EXPECT_TRUE(holder.TryLock()) << "the device is free again";
    EXPECT_FALSE(window->AreUpdatesEnabled()) << "updates stay off after an operation";
}

TEST(FlashProgramDlgWithoutSystemFlash, TheDeviceWindowOffersIt)
{
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    zpInstallUsb2Kind();
    zpSim::SimulatedBoard board = zpMakeUsb2SimBoard(10, "2B3C4D5E6F");
    bus.Plug(std::move(board.record), std::move(board.personality));
    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    zpCTavrelMT holder(std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("2B3C4D5E6F")));
    zpCDeviceWindow* window = zpCDeviceWindow::Open(frame, holder);
    EXPECT_TRUE(window->IsFlashProgrammingOffered());
    frame->Destroy();
    WindowTest::Pump(20);
}

} // namespace
