// Boards declared in TAVREL_SIM_BOARDS join the local realm. A program of its own: the
// declared boards are installed once per process.

#include "zpCTavrelManagerImplLocal.h"

#include "WinUsbConnection.h"
#include "zpPCIeDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class IdleReports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string&) override {}
    void OnDeviceRemoved(const std::string&) override {}
};

} // namespace

TEST(SimulatedBoardsTest, DeclaredBoardsAreOnTheBusOfTheLocalRealm)
{
    const std::string path = testing::TempDir() + "tavrel-local-sim-boards.toml";
    std::ofstream(path) << "[[board]]\nkind = \"generic\"\nserial = \"SIM0001\"\nmodel = \"QB4100-K160T\"\n\n"
                           "[[board]]\nkind = \"pcie\"\nserial = \"PCI0001\"\nmodel = \"QB3100-LX45\"\n\n"
                           "[[board]]\nkind = \"abacus\"\nserial = \"ABC0001\"\n";
    ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", path.c_str(), 1), 0);

    IdleReports reports;
    testing::internal::CaptureStderr();
    zpCTavrelManagerImplLocal realm(reports);
    const std::string warnings = testing::internal::GetCapturedStderr();
    zpCTavrelManagerImplLocal second(reports);

    EXPECT_EQ(EnumerateUsbSerials(0x2F1D, 0x0126), std::vector<std::string>{"SIM0001"});
    EXPECT_EQ(
        warnings,
        "WRN: board 3 (serial \"ABC0001\"): kind \"abacus\" has no simulated personality in this build\n");
    WinUsbConnection connection;
    EXPECT_EQ(connection.Open("SIM0001", 0x2F1D, 0x0126), WINUSB_SUCCESS);
    EXPECT_EQ(connection.GetSerialNumber(), "SIM0001");
    // The PCI Express board is behind the simulated driver, not on the bus.
    zpTPCIeHandle listing;
    EXPECT_EQ(zpPCIeListDevices(listing, 0x0020), std::vector<std::string>{"PCI0001"});
    unsetenv("TAVREL_SIM_BOARDS");
    std::remove(path.c_str());
}
