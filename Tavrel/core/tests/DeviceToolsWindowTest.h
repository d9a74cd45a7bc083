#pragma once
// A frame over a simulated USB 3.0 board, for the tests of the windows opened on a board (the device
// tools, the firmware wizard), with the removals of boards announced as the main frame announces
// them (`deviceRemoved`). Modal dialogs are driven by a hook that runs the test's steps on the
// dialog while it is open and closes it with the answer the steps give. The shell's tests of the
// tools in a device window build on it (Tavrel/tests/DeviceWindowToolsTest.h).

#include "AnnouncedRemovals.h"
#include "WindowTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/modalhook.h>

#include <functional>
#include <memory>

// Runs `steps` on the first dialog of type T that opens; its answer closes the dialog.
template <typename T> class DialogSteps : public wxModalDialogHook
{
public:
    explicit DialogSteps(std::function<int(T&)> steps) : m_steps(std::move(steps)) { Register(); }
    ~DialogSteps() override { Unregister(); }
    bool Ran() const { return m_ran; }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* ours = dynamic_cast<T*>(dialog);
        if (!ours || m_ran)
            return wxID_NONE;
        m_ran = true;
        return m_steps(*ours);
    }
    void Exit(wxDialog*) override {}

private:
    std::function<int(T&)> m_steps;
    bool m_ran = false;
};

class DeviceToolsWindowTest : public testing::Test
{
protected:
    DeviceToolsWindowTest() : m_useBus(bus), m_useClock(clock)
    {
        bus.SetLogContents(true);
        zpInstallUsb3Kind();
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
    }
    ~DeviceToolsWindowTest() override
    {
        if (frame)
            frame->Destroy();
        WindowTest::Pump(20);
        m_removals.reset();
    }

    // The board plugged in and opened, in `holder`.
    void OpenBoard(int32_t product = ZP_PRODUCT_QB4100K160T, zpTUsb3SimBoardOptions options = {})
    {
        options.capabilities |= 0x10; // the flash data regions, among them the FMC EEPROM
        zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(product, "1A2B3C4D5E", options);
        firmware = static_cast<zpSim::Usb3Firmware*>(board.personality.get());
        boardId = bus.Plug(std::move(board.record), std::move(board.personality));
        auto device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("1A2B3C4D5E"));
        ASSERT_TRUE(device->IsOpen());
        holder = zpCTavrelMT(std::move(device));
    }
    // The board and a frame to open the tools from.
    void OpenWindow(int32_t product = ZP_PRODUCT_QB4100K160T, zpTUsb3SimBoardOptions options = {})
    {
        OpenBoard(product, options);
        m_removals = std::make_unique<AnnouncedRemovals>();
        frame = new wxFrame(nullptr, wxID_ANY, "Tavrel");
        frame->Show();
        bus.ClearLog();
    }

    zpSim::SimBus bus;
    zpPlatform::VirtualClock clock;
    zpSim::Usb3Firmware* firmware = nullptr;
    zpSim::BoardId boardId = 0;
    // Announces the removal of a board, as the main frame does.
    void deviceRemoved(const std::string& serialNumber) const
    {
        ASSERT_TRUE(m_removals);
        (*m_removals)(serialNumber);
    }

    wxFrame* frame = nullptr;
    zpCTavrelMT holder;

private:
    std::unique_ptr<AnnouncedRemovals> m_removals;
    zpPlatform::ScopedUsbBackend m_useBus;
    zpPlatform::ScopedClock m_useClock;
};
