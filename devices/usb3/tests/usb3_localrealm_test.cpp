// USB 3.0 boards declared in TAVREL_SIM_BOARDS appear in the local realm and work there like
// plugged boards. A program of its own: the declared boards are installed once per process.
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

// Declares two simulated boards in a TOML text, then checks that a local realm reports, opens and
// configures them. The declaration comes before the realm starts monitoring. The first board is
// usable at once, while the second has no host interface until the test configures it.
class Usb3LocalRealmTest : public LocalRealmTest
{
};

TEST_F(Usb3LocalRealmTest, ADeclaredBoardIsFoundOpenedAndConfigured)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    DeclareBoards("usb3-local-boards.toml", R"([[board]]
kind = "usb3"
serial = "SIM3000001"
model = "QB4100-K160T"

[[board]]
kind = "usb3"
serial = "SIM3000002"
model = "QM4100"
speed = "high"
host_interface = false
device_id = "Second"
)");

    RecordingRealm realm;
    realm.StartMonitoring();
    EXPECT_EQ(realm.added, (std::vector<std::string>{"SIM3000002", "SIM3000001"}))
        << "reported row by row of the product table";

    std::unique_ptr<zpCTavrel> first = realm.Open("SIM3000001");
    ASSERT_TRUE(first && first->IsOpen());
    EXPECT_EQ(first->GetBoardModel(), ZP_PRODUCT_QB4100K160T);
    EXPECT_TRUE(first->IsTavrelEnabled());
    ASSERT_EQ(first->SetWireInValue(0x07, 0xCAFE0007), 0);
    ASSERT_EQ(first->UpdateWireIns(), 0);
    ASSERT_EQ(first->UpdateWireOuts(), 0);
    // The design returns the complement of wire-in 0x07 on wire-out 0x27, so 0xCAFE0007 comes back
    // as 0x3501FFF8.
    EXPECT_EQ(first->GetWireOutValue(0x27), ~0xCAFE0007u);

    std::unique_ptr<zpCTavrel> second = realm.Open("SIM3000002");
    ASSERT_TRUE(second && second->IsOpen());
    zpTDeviceInfo info{};
    ASSERT_EQ(second->GetDeviceInfo(&info), 0);
    EXPECT_STREQ(info.deviceID, "Second");
    EXPECT_EQ(info.usbSpeed, ZP_USBSPEED_HIGH);
    EXPECT_FALSE(second->IsTavrelEnabled());
    // Without a host interface the call fails with its own code, -15; the same call returns 0 once
    // ConfigureFPGA has loaded a design.
    EXPECT_EQ(second->UpdateWireOuts(), -15);
    const std::vector<uint8_t> design = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 0, 5000);
    // Built from iterators, so zero bytes in the bitstream do not cut the string short.
    const std::string file = WriteFile("usb3-local-design.rbf", std::string(design.begin(), design.end()));
    EXPECT_EQ(second->ConfigureFPGA(file), 0);
    EXPECT_TRUE(second->IsTavrelEnabled());
    EXPECT_EQ(second->UpdateWireOuts(), 0);
}

} // namespace
