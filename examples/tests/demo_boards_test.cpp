// The demo's boards file and bitstream in the device layer: every board the file declares is
// found in the local realm, takes the demo bitstream and runs the demo design.

#include "platform/clock.h"
#include "platform/sim/boardfile.h"
#include "platform/sim/bus.h"
#include "platform/sim/pciedriver.h"
#include "zpCTavrel.h"
#include "zpCTavrelManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

class RecordingManager : public zpCTavrelManager
{
public:
    RecordingManager() : zpCTavrelManager("local") {}
    ~RecordingManager() override { StopRealm(); }
    void OnDeviceAdded(const std::string& serial) override { added.push_back(serial); }
    void OnDeviceRemoved(const std::string&) override {}
    std::vector<std::string> added;
};

TEST(DemoBoardsTest, EveryDeclaredBoardRunsTheDemoBitstream)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", TAVREL_EXAMPLES_DIR "/demo-boards.toml", 1), 0);
    RecordingManager manager;
    manager.StartMonitoring();
    std::sort(manager.added.begin(), manager.added.end());
    EXPECT_EQ(manager.added, (std::vector<std::string>{"DEMO200001", "DEMO300001", "DEMOTRX001"}))
        << "the PCI Express board waits for a scan";

    for (const char* serial : {"DEMO300001", "DEMO200001", "DEMOTRX001", "DEMOPCI001"})
    {
        SCOPED_TRACE(serial);
        std::unique_ptr<zpCTavrel> device = manager.Open(serial);
        ASSERT_TRUE(device && device->IsOpen());
        for (const char* file : {"/demo.bit", "/demo.bin"})
        {
            SCOPED_TRACE(file);
            ASSERT_EQ(device->ConfigureFPGA(std::string(TAVREL_DEMO_BITSTREAMS) + file), 0);
            ASSERT_TRUE(device->IsTavrelEnabled());
            ASSERT_EQ(device->SetWireInValue(0x05, 0x1234), 0);
            ASSERT_EQ(device->UpdateWireIns(), 0);
            ASSERT_EQ(device->UpdateWireOuts(), 0);
            const uint32_t counter = device->GetWireOutValue(0x20);
            EXPECT_EQ(device->GetWireOutValue(0x25), 0x1234u) << "wire-ins read back";

            clock.Advance(300);
            ASSERT_EQ(device->UpdateWireOuts(), 0);
            EXPECT_EQ(device->GetWireOutValue(0x20), counter + 3) << "the counter advanced";
            clock.Advance(1000);
            ASSERT_EQ(device->UpdateTriggerOuts(), 0);
            EXPECT_TRUE(device->IsTriggered(0x60, 1)) << "a second passed";
        }
    }
    unsetenv("TAVREL_SIM_BOARDS");
}

// The program's simulated boards count their traffic and keep none of it: an hour of a device
// window's updates at the default period on every demo board, and 3,000 reads of 64 KiB from
// pipe-out 0xA0 (what a Receive of 192,000 KiB moves), leave the bus and the driver holding no
// log at all.
TEST(DemoBoardsTest, AnHourOfUpdatesAndPipeReadsKeepsNoTransferLog)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", TAVREL_EXAMPLES_DIR "/demo-boards.toml", 1), 0);
    RecordingManager manager;
    manager.StartMonitoring();
    // The bus and the driver the program installed from the file, as it has read it already.
    zpSim::SimBus* bus = zpSim::InstallBoardsFromEnvironment([](const std::string&) {});
    zpSim::SimPcieDriver* pcie = zpSim::EnvironmentPcieDriver();
    ASSERT_TRUE(bus && pcie);

    constexpr int kDefaultPeriodMs = 200;
    constexpr int kCyclesInAnHour = 3600 * 1000 / kDefaultPeriodMs;
    std::vector<std::unique_ptr<zpCTavrel>> devices;
    for (const char* serial : {"DEMO300001", "DEMO200001", "DEMOTRX001", "DEMOPCI001"})
    {
        devices.push_back(manager.Open(serial));
        ASSERT_TRUE(devices.back() && devices.back()->IsOpen()) << serial;
        ASSERT_EQ(devices.back()->ConfigureFPGA(std::string(TAVREL_DEMO_BITSTREAMS) + "/demo.bit"), 0);
    }
    for (int cycle = 0; cycle < kCyclesInAnHour; ++cycle)
    {
        clock.Advance(kDefaultPeriodMs);
        for (const std::unique_ptr<zpCTavrel>& device : devices)
        {
            ASSERT_EQ(device->SetWireInValue(0x05, static_cast<uint32_t>(cycle)), 0);
            ASSERT_EQ(device->UpdateWireIns(), 0);
            ASSERT_EQ(device->UpdateWireOuts(), 0);
            ASSERT_EQ(device->UpdateTriggerOuts(), 0);
        }
    }
    const uint64_t updateBytes = bus->Counts().bytes;
    std::printf("an hour of updates: %llu bytes moved, %zu kept by the bus, %zu by the driver\n",
                static_cast<unsigned long long>(updateBytes), bus->LogFootprint(), pcie->LogFootprint());
    EXPECT_EQ(bus->LogFootprint(), 0u);
    EXPECT_EQ(pcie->LogFootprint(), 0u);

    constexpr int32_t kRead = 64 * 1024;
    std::vector<uint8_t> data(kRead);
    for (int read = 0; read < 3000; ++read)
        ASSERT_EQ(devices.front()->ReadFromPipeOut(0xA0, kRead, data.data()), kRead) << read;
    std::printf("3,000 x 64 KiB from pipe-out 0xA0: %llu bytes moved, %zu kept by the bus\n",
                static_cast<unsigned long long>(bus->Counts().bytes - updateBytes), bus->LogFootprint());
    EXPECT_GE(bus->Counts().bytes - updateBytes, 3000u * kRead);
    EXPECT_EQ(bus->LogFootprint(), 0u);
    devices.clear();
    unsetenv("TAVREL_SIM_BOARDS");
}

} // namespace
