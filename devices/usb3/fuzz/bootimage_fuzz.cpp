// Boot images for the controller's RAM: any bytes are checked before anything is sent, and what
// passes is loaded into a simulated boot loader without a crash.
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpProductTables.h"
#include "zpUsb3Products.h"
#include "zpUsb3SimBoard.h"

#include <cstdio>
#include <memory>

namespace
{

// One simulated boot loader for the whole run, opened as the custom device it answers as.
struct Rig
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock{clock};
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus{bus};
    std::unique_ptr<zpCTavrel> device;

    Rig()
    {
        bus.SetLogContents(false);
        for (const zpTProductEntry& row : FX3Products())
        {
            if (row.match.productID != ZP_PRODUCT_FX3_BOOTLOADER)
                continue;
            zpTDeviceMatchInfo match = row.match;
            std::snprintf(match.productName, sizeof match.productName, "Fuzzed boot loader");
            match.productBaseID = row.match.productID;
            match.productID = row.match.productID + 1000;
            zpCTavrel::AddCustomDevice(match);
        }
        zpSim::SimulatedBoard made = zpMakeUsb3ControllerSimBoard(ZP_PRODUCT_FX3_BOOTLOADER, "FUZZ000001");
        bus.Plug(std::move(made.record), std::move(made.personality));
        device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("FUZZ000001"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    zpCUsb3Tavrel* usb3 = rig.device->GetUsb3Implementation();
    if (!usb3)
        __builtin_trap(); // the rig itself is broken
    usb3->ProgramRegion(data, static_cast<uint32_t>(size), 0, nullptr, nullptr);
    rig.bus.ClearLog();
    return 0;
}
