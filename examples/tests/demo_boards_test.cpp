// The demo's boards file and bitstream in the device layer: every board the file declares is
// found in the local realm, takes the demo bitstream and runs the demo design.

#include "platform/clock.h"
#include "zpCTavrel.h"
#include "zpCTavrelManager.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
