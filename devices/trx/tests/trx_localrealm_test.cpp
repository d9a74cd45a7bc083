// TRX boards declared in TAVREL_SIM_BOARDS appear in the local realm, open, and configure their
// user FPGA from a bitstream file. A program of its own: the declared boards are installed once
// per process.
#include "LocalRealmTest.h"
#include "platform/clock.h"
#include "platform/sim/boardfile.h"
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

class TrxLocalRealmTest : public LocalRealmTest
{
};

TEST_F(TrxLocalRealmTest, ADeclaredBoardIsFoundOpenedAndConfigured)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    DeclareBoards("trx-local-boards.toml", R"([[board]]
kind = "trx"
serial = "SIMTRX0001"
model = "Bare TRX"
setting_TRX_FPGA_CONFIG_MODE = 1
)");

    RecordingRealm realm;
    realm.StartMonitoring();
    EXPECT_EQ(realm.added, (std::vector<std::string>{"SIMTRX0001"}));

    std::unique_ptr<zpCTavrel> device = realm.Open("SIMTRX0001");
    ASSERT_TRUE(device && device->IsOpen());
    EXPECT_EQ(device->GetBoardModel(), ZP_PRODUCT_TRXBARE);
    EXPECT_FALSE(device->IsTavrelEnabled()) << "no user design yet";

    const std::vector<uint8_t> design = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 64, 5000);
    const std::string file = WriteFile("trx-local-design.bit", std::string(design.begin(), design.end()));
    ASSERT_EQ(device->ConfigureFPGA(file), 0);
    EXPECT_TRUE(device->IsTavrelEnabled());
    ASSERT_EQ(device->SetWireInValue(0x02, 0x0000BEEF), 0);
    ASSERT_EQ(device->UpdateWireIns(), 0);
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_EQ(device->GetWireOutValue(0x22), ~0x0000BEEFu);
}

} // namespace
