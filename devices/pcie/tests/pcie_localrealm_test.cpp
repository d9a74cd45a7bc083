// PCI Express boards declared in TAVREL_SIM_BOARDS in the local realm: the realm reports none of
// them, neither at its start nor when they come and go, and a scan of all kinds finds and opens
// them. A program of its own: the declared boards are installed once per process.
#include "RealmUnderTest.h"
#include "platform/messages.h"
#include "platform/sim/boardfile.h"
#include "zpCTavrel.h"
#include "zpCTavrelManagerImplLocal.h"
#include "zpPCIeSimBoard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class Reports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string& serial) override { reports.push_back("added " + serial); }
    void OnDeviceRemoved(const std::string& serial) override { reports.push_back("removed " + serial); }
    std::vector<std::string> reports;
};
using RecordingRealm = RealmUnderTest<Reports, zpCTavrelManagerImplLocal>;

TEST(PCIeLocalRealmTest, BoardsAreFoundOnlyByAScanOfAllKinds)
{
    const std::string path = testing::TempDir() + "pcie-local-boards.toml";
    std::ofstream(path) << "[[board]]\nkind = \"pcie\"\nserial = \"PCI0000001\"\nmodel = \"QB3100-LX150\"\n"
                           "device_id = \"Declared\"\n";
    ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", path.c_str(), 1), 0);

    RecordingRealm realm;
    realm.StartMonitoring();
    zpSim::SimPcieDriver* driver = zpSim::EnvironmentPcieDriver();
    ASSERT_NE(driver, nullptr);
    const zpSim::PcieBoardId late = driver->Plug(zpMakePCIeSimBoard(ZP_PRODUCT_QB3100LX45, "PCI0000002"));
    zpPlatform::DispatchPendingMessages();
    EXPECT_TRUE(realm.reports.empty()) << "no report at the start nor for an arrival";

    zpCTavrel scanner;
    ASSERT_EQ(scanner.EnumerateDevices(), 2);
    EXPECT_EQ(scanner.GetEnumeratedSerial(0), "PCI0000002");
    EXPECT_EQ(scanner.GetEnumeratedSerial(1), "PCI0000001");
    std::unique_ptr<zpCTavrel> device = realm.Open("PCI0000001");
    ASSERT_TRUE(device && device->IsOpen());
    zpTDeviceInfo info{};
    ASSERT_EQ(device->GetDeviceInfo(&info), 0);
    EXPECT_STREQ(info.deviceID, "Declared");
    EXPECT_EQ(device->GetBoardModel(), ZP_PRODUCT_QB3100LX150);
    EXPECT_TRUE(device->IsTavrelEnabled());

    driver->Unplug(late);
    zpPlatform::DispatchPendingMessages();
    EXPECT_TRUE(realm.reports.empty()) << "nor for a removal";
    unsetenv("TAVREL_SIM_BOARDS");
    std::remove(path.c_str());
}

} // namespace
