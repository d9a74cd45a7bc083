#pragma once
// An opened simulated USB 3.0 board for the device tool tests: the bus installed as the USB back
// end, the board's firmware to steer and inspect, and the device holder the windows use.

#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "sim/usb3/usb3firmware.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Named settings and the flash data regions (the FMC EEPROM).
constexpr uint8_t kSettingsAndRegions = 0x14;

inline zpTUsb3SimBoardOptions BoardOptions(uint8_t capabilities = kSettingsAndRegions)
{
    zpTUsb3SimBoardOptions options;
    options.capabilities = capabilities;
    options.deviceId = "Bench board";
    return options;
}

struct SimUsb3Board
{
    explicit SimUsb3Board(const zpTUsb3SimBoardOptions& options = BoardOptions(),
                          int32_t product = ZP_PRODUCT_QB4100K160T, const std::string& serial = "1A2B3C4D5E")
        : serialNumber(serial)
    {
        bus.SetLogContents(true);
        zpInstallUsb3Kind();
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(product, serial, options);
        firmware = dynamic_cast<zpSim::Usb3Firmware*>(made.personality.get());
        id = bus.Plug(std::move(made.record), std::move(made.personality));
    }

    // Opens the board; call after the firmware has been prepared.
    zpCTavrelMT& Open()
    {
        auto device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation(serialNumber));
        EXPECT_TRUE(device->IsOpen());
        holder = zpCTavrelMT(std::move(device));
        return holder;
    }

    // Control transfers of one request, in order.
    std::vector<zpSim::LoggedTransfer> Requests(zpSim::TransferKind kind, uint8_t request) const
    {
        std::vector<zpSim::LoggedTransfer> found;
        for (const zpSim::LoggedTransfer& t : bus.LogOf(id))
            if (t.kind == kind && t.setup.request == request)
                found.push_back(t);
        return found;
    }

    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus{bus};
    zpSim::BoardId id = 0;
    zpSim::Usb3Firmware* firmware = nullptr;
    std::string serialNumber;
    zpCTavrelMT holder;
};
