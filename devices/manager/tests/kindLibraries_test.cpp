// A program that links the device kinds' own libraries, and none of their simulated boards, as a
// build for real boards only would: every kind is installed at start-up, and a board of a kind can
// still not be declared for simulation.
#include "zpCTavrelImpl.h"
#include "zpDeviceKinds.h"

#include "platform/sim/boardfile.h"
#include "platform/sim/bus.h"
#include "platform/sim/pciedriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct LinkedKind
{
    zpEDeviceKindSlot slot;
    const char* boardKind; // its "kind" in the simulated-boards file
};

constexpr LinkedKind kLinkedKinds[] = {
    {zpEDeviceKindSlot::Usb2, "usb2"},
    {zpEDeviceKindSlot::Usb3, "usb3"},
    {zpEDeviceKindSlot::TRX, "trx"},
    {zpEDeviceKindSlot::PciExpress, "pcie"},
};

} // namespace

TEST(KindLibrariesTest, EveryLinkedKindIsInstalledAtStartUp)
{
    for (const LinkedKind& linked : kLinkedKinds)
    {
        SCOPED_TRACE(linked.boardKind);
        const zpTDeviceKind kind = zpGetDeviceKind(linked.slot);
        ASSERT_TRUE(kind.create) << "no kind in its slot";
        ASSERT_TRUE(kind.products);
        EXPECT_FALSE(kind.products().empty()) << "the kind names its models";
        const std::unique_ptr<zpCTavrelImpl> impl = kind.create();
        ASSERT_NE(impl, nullptr);
        EXPECT_FALSE(impl->IsOpen());
    }
    EXPECT_EQ(zpGetDeviceKinds().size(), std::size(kLinkedKinds));
}

TEST(KindLibrariesTest, NoSimulatedBoardComesWithAKind)
{
    for (const LinkedKind& linked : kLinkedKinds)
        EXPECT_FALSE(zpSim::IsBoardKindAvailable(linked.boardKind)) << linked.boardKind;
    EXPECT_TRUE(zpSim::IsBoardKindAvailable("generic")) << "the platform's own kind is always there";

    // The file the program ships, whose every board plugs where the simulated boards are linked.
    zpSim::SimBus bus;
    zpSim::SimPcieDriver pcie;
    const std::vector<zpSim::BoardDeclaration> boards =
        zpSim::ReadBoardFile(TAVREL_SOURCE_DIR "/tools/sim-boards.toml");
    const zpSim::InstallReport report = zpSim::InstallBoards(bus, boards, &pcie);
    EXPECT_TRUE(report.plugged.empty());
    EXPECT_TRUE(report.pluggedPcie.empty());
    ASSERT_EQ(report.refused.size(), boards.size());
    for (size_t i = 0; i < boards.size(); ++i)
        EXPECT_EQ(report.refused[i], boards[i].Name() + ": kind \"" + boards[i].kind +
                                         "\" has no simulated personality in this build");
}
