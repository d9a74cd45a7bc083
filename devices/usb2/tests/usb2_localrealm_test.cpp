// USB 2.0 boards declared in TAVREL_SIM_BOARDS appear in the local realm and work there like
// plugged boards, configured from a bitstream file. A program of its own: the declared boards
// are installed once per process.
#include "LocalRealmTest.h"
#include "platform/clock.h"
#include "sim/common/bitstream.h"
#include "zpCTavrel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class Usb2LocalRealmTest : public LocalRealmTest
{
};

TEST_F(Usb2LocalRealmTest, DeclaredBoardsAreFoundOpenedAndConfigured)
{
    // Installed before the boards are declared and opened. The scoped guard is declared second, so
    // it is destroyed first and never outlives the clock it refers to.
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    // The second board has no "configured" key and turns out to be configured below, while the
    // first states false and needs a bitstream.
    DeclareBoards("usb2-local-boards.toml", R"([[board]]
kind = "usb2"
serial = "SIM2000001"
model = "QB3300-LX45"
configured = false
device_id = "Lab board"

[[board]]
kind = "usb2"
serial = "SIM2000002"
model = "QB1100v1"
firmware = "1.4"
speed = "full"
)");

    RecordingRealm realm;
    realm.StartMonitoring();
    // The reverse of the order in the declarations, so the list can't simply follow the file.
    EXPECT_EQ(realm.added, (std::vector<std::string>{"SIM2000002", "SIM2000001"}))
        << "reported row by row of the product table";

    std::unique_ptr<zpCTavrel> first = realm.Open("SIM2000001");
    ASSERT_TRUE(first && first->IsOpen());
    EXPECT_EQ(first->GetBoardModel(), ZP_PRODUCT_QB3300LX45);
    zpTDeviceInfo info{};
    ASSERT_EQ(first->GetDeviceInfo(&info), 0);
    EXPECT_EQ(info.deviceInterface, ZP_INTERFACE_USB2);
    EXPECT_STREQ(info.deviceID, "Lab board");
    EXPECT_FALSE(first->IsTavrelEnabled());
    const std::vector<uint8_t> design = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 200, 5000);
    // Built from iterators, so zero bytes in the bitstream don't end the string early.
    const std::string file = WriteFile("usb2-local-design.bit", std::string(design.begin(), design.end()));
    EXPECT_EQ(first->ConfigureFPGA(file), 0);
    EXPECT_TRUE(first->IsTavrelEnabled());
    ASSERT_EQ(first->SetWireInValue(0x07, 0xCAFE), 0);
    ASSERT_EQ(first->UpdateWireIns(), 0);
    ASSERT_EQ(first->UpdateWireOuts(), 0);
    // The simulated design returns each wire-in inverted, 0x20 higher: 0xCAFE on 0x07 gives 0x3501
    // on 0x27, cut to 16 bits.
    EXPECT_EQ(first->GetWireOutValue(0x27), 0x3501u);

    std::unique_ptr<zpCTavrel> second = realm.Open("SIM2000002");
    ASSERT_TRUE(second && second->IsOpen());
    EXPECT_EQ(second->GetWireWidth(), 8);
    EXPECT_TRUE(second->IsTavrelEnabled());
    ASSERT_EQ(second->SetWireInValue(0x00, 0x5A), 0);
    ASSERT_EQ(second->UpdateWireIns(), 0);
    ASSERT_EQ(second->UpdateWireOuts(), 0);
    // The same inversion on an 8-bit board: 0x5A becomes 0xA5, with no higher bits set.
    EXPECT_EQ(second->GetWireOutValue(0x20), 0xA5u);
}

} // namespace
