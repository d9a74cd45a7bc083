#pragma once
// What the tests of the pages a USB 2.0 board's clock chip gets share: a simulated board of the
// test's model on a bus that logs what passes, a virtual clock, the device holder and a frame to
// put the page or the editor in.

#include "WindowTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsbTavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb2SimBoard.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <memory>

class Usb2BoardTest : public testing::Test
{
protected:
    Usb2BoardTest() : useBus(bus), useClock(clock)
    {
        bus.SetLogContents(true);
        zpInstallUsb2Kind();
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        frame = new wxFrame(nullptr, wxID_ANY, "clock");
    }
    ~Usb2BoardTest() override
    {
        frame->Destroy();
        WindowTest::Pump(20);
    }

    void OpenBoard(int32_t product)
    {
        zpSim::SimulatedBoard made = zpMakeUsb2SimBoard(product, "CLOCK00001", {});
        firmware = static_cast<zpSim::Usb2Firmware*>(made.personality.get());
        board = bus.Plug(std::move(made.record), std::move(made.personality));
        auto device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("CLOCK00001"));
        ASSERT_TRUE(device->IsOpen());
        holder = zpCTavrelMT(std::move(device));
    }

    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
    zpSim::Usb2Firmware* firmware = nullptr;
    zpSim::BoardId board = 0;
    zpCTavrelMT holder;
    wxFrame* frame = nullptr;
};
