/*
 * Gives a test its own simulated bus and virtual clock, turns a plugged board into an open device,
 * and reads the traffic back from the bus log. Plug records the board and its firmware, Open then
 * records the implementation inside the device, and PlugAndOpen does both and clears the log so
 * that a test sees only its own transfers. Traffic filters the log, and the text and request
 * helpers build on that. The pointers kept here own nothing and follow the latest board and
 * device.
 */
#pragma once
// A simulated bus with USB 2.0 boards on a virtual clock, the USB 2.0 kind installed, and helpers
// that read the bus log.

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "sim/common/bitstream.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCTavrel.h"
#include "zpCUsbTavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb2SimBoard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class Usb2Test : public testing::Test
{
protected:
    using Transfers = std::vector<zpSim::LoggedTransfer>;

    // Contents logging is needed for tests that compare payload bytes. The kind found in the slot
    // is saved before the new one is installed, so the destructor can put it back for later tests.
    Usb2Test() : m_useBus(m_bus), m_useClock(m_clock)
    {
        m_bus.SetLogContents(true);
        m_savedKind = zpGetDeviceKind(zpEDeviceKindSlot::Usb2);
        zpInstallUsb2Kind();
    }
    ~Usb2Test() override { zpSetDeviceKind(zpEDeviceKindSlot::Usb2, m_savedKind); }

    // Plugs a board and remembers its firmware as `firmware`.
    zpSim::BoardId Plug(int32_t product = ZP_PRODUCT_QB3300LX45, const zpTUsb2SimBoardOptions& options = {},
                        const std::string& serial = "SIM2000001")
    {
        zpSim::SimulatedBoard board = zpMakeUsb2SimBoard(product, serial, options);
        // Taken before the personality is moved into the bus, which owns the firmware from then
        // on.
        firmware = static_cast<zpSim::Usb2Firmware*>(board.personality.get());
        board_ = m_bus.Plug(std::move(board.record), std::move(board.personality));
        return board_;
    }

    static zpTUsb2SimBoardOptions Firmware(uint8_t major, uint8_t minor)
    {
        zpTUsb2SimBoardOptions options;
        options.firmwareMajor = major;
        options.firmwareMinor = minor;
        return options;
    }

    // Opens the board through the device object's list of kinds, as the local realm does.
    std::unique_ptr<zpCTavrel> Open(const std::string& serial = "SIM2000001")
    {
        std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
        if (!impl)
            return nullptr;
        // Taken while the implementation is still at hand, as the next line moves it into the
        // device. It is valid for as long as that device lives.
        usb2 = impl->GetUsb2Implementation();
        return std::make_unique<zpCTavrel>(std::move(impl));
    }

    // Plugs and opens a board, with the log cleared after the opening.
    std::unique_ptr<zpCTavrel> PlugAndOpen(int32_t product = ZP_PRODUCT_QB3300LX45,
                                           const zpTUsb2SimBoardOptions& options = {})
    {
        Plug(product, options);
        std::unique_ptr<zpCTavrel> device = Open();
        EXPECT_TRUE(device && device->IsOpen());
        ClearLog();
        return device;
    }

    Transfers Log() const { return m_bus.LogOf(board_); }
    // The vendor transfers and bulk transfers, without the USB layer's descriptor reads.
    Transfers Traffic() const
    {
        Transfers out;
        for (const auto& t : Log())
        {
            // Bits 5 and 6 of the request type give its class, and 0x40 means vendor. A vendor
            // read, 0xC0, passes, while a standard descriptor read, 0x80, is dropped. Bulk
            // transfers and pipe resets are kept.
            const bool control =
                t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn;
            if (!control || (t.setup.requestType & 0x60) == 0x40)
                out.push_back(t);
        }
        return out;
    }
    // "B3 OUT 0000 0000 [02 00 00]", "B5 IN 0020 0000 64", "bulk 02 1024", "reset 86".
    std::vector<std::string> Trail() const
    {
        std::vector<std::string> out;
        for (const auto& t : Traffic())
            out.push_back(Describe(t));
        return out;
    }
    // The length shown is the one asked for, so a transfer that came short prints like a complete
    // one.
    static std::string Describe(const zpSim::LoggedTransfer& t)
    {
        char text[64];
        if (t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn)
        {
            std::snprintf(text, sizeof text, "%02X %s %04X %04X %u", t.setup.request,
                          t.setup.IsIn() ? "IN" : "OUT", t.setup.value, t.setup.index, t.setup.length);
        }
        else if (t.kind == zpSim::TransferKind::PipeReset)
            std::snprintf(text, sizeof text, "reset %02X", t.pipe);
        else
            std::snprintf(text, sizeof text, "bulk %02X %u", t.pipe, t.requested);
        return text;
    }
    // Matches both directions, so 0xB3 returns signature reads together with command writes, in
    // log order.
    Transfers Requests(uint8_t request) const
    {
        Transfers out;
        for (const auto& t : Traffic())
            if ((t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn) &&
                t.setup.request == request)
                out.push_back(t);
        return out;
    }
    void ClearLog() { m_bus.ClearLog(); }

    // The order of these members matters: the bus and the clock come before the scoped objects
    // built on them, and so outlive them on destruction.
    zpSim::SimBus m_bus;
    zpPlatform::ScopedUsbBackend m_useBus;
    zpPlatform::VirtualClock m_clock;
    zpPlatform::ScopedClock m_useClock;
    zpSim::Usb2Firmware* firmware = nullptr;
    zpCUsbTavrel* usb2 = nullptr; // the implementation inside the last opened device
    zpSim::BoardId board_ = 0;

private:
    zpTDeviceKind m_savedKind;
};
