// The device manager chooses its realm by the realm's exact text, starts it, and opens the realm's
// devices as device objects; with it the program has every simulated kind the shipped board file
// declares.
#include "ScopedVariable.h"
#include "zpCTavrel.h"
#include "zpCTavrelManager.h"
#include "zpDeviceKinds.h"
#include "zpTavrelTypes.h"
#include "zpUsb3SimBoard.h"

#include "platform/clock.h"
#include "platform/sim/boardfile.h"
#include "platform/sim/bus.h"
#include "platform/sim/pciedriver.h"
#include "platform/usb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Keeps the serial numbers the realm reports, in the order they arrive. The tests read both lists
// without a lock as soon as StartMonitoring returns, so they count on the boards already present
// having been reported by then.
class RecordingManager : public zpCTavrelManager
{
public:
    using zpCTavrelManager::zpCTavrelManager;
    // The lists are destroyed after this body but before the base class, which owns the realm.
    // Stopping the realm here means no report can reach a list that is already gone.
    ~RecordingManager() override { StopRealm(); }
    void OnDeviceAdded(const std::string& serial) override { added.push_back(serial); }
    void OnDeviceRemoved(const std::string& serial) override { removed.push_back(serial); }

    std::vector<std::string> added;
    std::vector<std::string> removed;
};

// The realm is chosen in the constructor, so constructing a manager is enough to provoke the
// error. A realm that is accepted gives "(no failure)", which then shows up in the failed
// comparison; exceptions of other types pass through to the test.
std::string ConstructionFailure(const std::string& realm)
{
    try
    {
        RecordingManager manager(realm);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST(DeviceManagerTest, ChoosesTheRealmByItsExactText)
{
    {
        // An empty realm text falls back to this variable, so a value set on the machine running
        // the test would otherwise replace "local".
        ScopedVariable realm("zpTR_REALM", std::nullopt);
        EXPECT_EQ(zpCTavrelManager::NormalizeRealm(""), "local");
        EXPECT_EQ(zpCTavrelManager::NormalizeRealm("test"), "test");
        RecordingManager manager("");
        manager.StartMonitoring();
        EXPECT_TRUE(manager.added.empty()) << "the local realm, with no boards attached";
    }
    {
        ScopedVariable realm("zpTR_REALM", "test");
        RecordingManager manager("");
        manager.StartMonitoring();
        EXPECT_THAT(manager.added, testing::ElementsAre("test"));
    }
    for (const char* unknown : {"Test", "LOCAL", "Local", "tes", "troi", "Troip://host", " test"})
        EXPECT_EQ(ConstructionFailure(unknown), "Unknown device realm.") << unknown;
}

TEST(DeviceManagerTest, OpensTheBoardsOfTheLocalRealmAsDeviceObjects)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock(clock);
    zpSim::SimBus bus;
    // Installed before the manager exists and, being declared earlier, removed only after the
    // device and the manager are destroyed.
    zpPlatform::ScopedUsbBackend useBus(bus);
    zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "SIM0000001");
    bus.Plug(std::move(board.record), std::move(board.personality));

    RecordingManager manager("local");
    manager.StartMonitoring();
    EXPECT_THAT(manager.added, testing::ElementsAre("SIM0000001"));
    std::unique_ptr<zpCTavrel> device = manager.Open("SIM0000001");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(manager.Open("SIM0000002"), nullptr) << "no board of that serial number";
}

// The kinds come with their own libraries, the simulated boards with theirs: the program, which
// links both, has each kind in its slot and can simulate a board of each.
TEST(DeviceManagerTest, EveryKindAndItsSimulatedBoardAreThere)
{
    const std::pair<zpEDeviceKindSlot, const char*> kinds[] = {{zpEDeviceKindSlot::Usb2, "usb2"},
                                                               {zpEDeviceKindSlot::Usb3, "usb3"},
                                                               {zpEDeviceKindSlot::TRX, "trx"},
                                                               {zpEDeviceKindSlot::PciExpress, "pcie"}};
    for (const auto& [slot, boardKind] : kinds)
    {
        EXPECT_TRUE(zpGetDeviceKind(slot).create) << boardKind;
        EXPECT_TRUE(zpSim::IsBoardKindAvailable(boardKind)) << boardKind;
    }
}

TEST(DeviceManagerTest, EveryBoardOfTheShippedFileIsPlugged)
{
    zpSim::SimBus bus;
    zpSim::SimPcieDriver pcie;
    const zpSim::InstallReport report =
        zpSim::InstallBoards(bus, zpSim::ReadBoardFile(TAVREL_SOURCE_DIR "/tools/sim-boards.toml"), &pcie);
    // Refusals come back in the report, so one run names each refused board.
    for (const std::string& refused : report.refused)
        ADD_FAILURE() << refused;
    // Without this check, a file that had lost its TRX entry would still pass, having nothing to
    // refuse.
    const auto trx =
        std::find_if(report.plugged.begin(), report.plugged.end(),
                     [&](zpSim::BoardId id) { return bus.Record(id)->serialNumber == "SIMTRX0001"; });
    EXPECT_NE(trx, report.plugged.end()) << "the shipped file declares a TRX board";
}
