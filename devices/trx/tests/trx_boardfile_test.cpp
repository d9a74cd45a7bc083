// TRX boards declared in a simulated-boards file: the settings and user design the file gives
// them are what the device finds; a declaration the board cannot take is refused with its reason.
#include "platform/sim/boardfile.h"
#include "trxfixture.h"

namespace
{

class TrxBoardFileTest : public TrxTest
{
protected:
    zpSim::InstallReport Install(const std::string& extra, const std::string& model = "Bare TRX")
    {
        const std::string path = WriteBitstream({}, "boards.toml");
        std::ofstream(path) << "[[board]]\nkind = \"trx\"\nserial = \"SIMTRX0001\"\nmodel = \"" << model
                            << "\"\n"
                            << extra;
        return zpSim::InstallBoards(m_bus, zpSim::ReadBoardFile(path));
    }
};

TEST_F(TrxBoardFileTest, ADeclaredBoardOpensWithItsSettingsAndDesign)
{
    const zpSim::InstallReport report = Install(R"(speed = "high"
device_id = "Bench TRX"
configured = true
setting_TRX_FPGA_CONFIG_MODE = 2
setting_TRX_FPGA_CONFIG_SPEED = 3
)");
    ASSERT_EQ(report.plugged.size(), 1u) << (report.refused.empty() ? "" : report.refused[0]);
    board_ = report.plugged[0];
    auto device = OpenTrx();
    ASSERT_TRUE(device);
    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_STREQ(info.deviceID, "Bench TRX");
    EXPECT_EQ(info.usbSpeed, ZP_USBSPEED_HIGH);
    zpTTRXInfo trxInfo{};
    ASSERT_EQ(impl->GetTRXInfo(trxInfo), 0);
    EXPECT_EQ(trxInfo.configMode, 2u);
    EXPECT_EQ(trxInfo.configSpeed, 3u);
    // The user FPGA came up with a design, so the link is up at once.
    EXPECT_TRUE(device->IsTavrelEnabled());
}

TEST_F(TrxBoardFileTest, DeclarationsTheBoardCannotTakeAreRefused)
{
    struct Case
    {
        const char* extra;
        const char* model;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"", "QB4100-K160T", "is not a TRX board"},
        {"setting_NO_SUCH_SETTING = 1\n", "Bare TRX", "no setting is named NO_SUCH_SETTING"},
        {"setting_TRX_FPGA_CONFIG_MODE = \"fast\"\n", "Bare TRX", "must be a number"},
        {"setting_TRX_CARRIER_PRODUCT_NAME = 3\n", "Bare TRX", "must be a text"},
        {"speed = \"warp\"\n", "Bare TRX", "speed"},
    };
    for (const Case& c : cases)
    {
        const zpSim::InstallReport report = Install(c.extra, c.model);
        EXPECT_TRUE(report.plugged.empty()) << c.extra;
        ASSERT_EQ(report.refused.size(), 1u) << c.extra;
        EXPECT_NE(report.refused[0].find(c.reason), std::string::npos) << report.refused[0];
    }
}

} // namespace
