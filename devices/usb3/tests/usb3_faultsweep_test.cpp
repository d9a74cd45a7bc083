// A USB 3.0 board that fails at any request, in any of the ways the bus can fail: every call
// either fails or gives what the board holds, nothing waits for ever, nothing stays open, and the
// board works again afterwards.
#include "usb3_sweepscenario.h"

#include "sim/common/bitstream.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using zpFaultSweep::Outcome;
using zpFaultSweep::SweepDesign;
using zpUsb3Sweep::Scenario;

class Usb3FaultSweep : public testing::Test
{
protected:
    zpFaultSweep::SoleKind m_kind{zpInstallUsb3Kind};
    zpFaultSweep::DesignFile m_design{"usb3sweep", SweepDesign()};
    const std::string& bitstream = m_design.path;
};

TEST_F(Usb3FaultSweep, EveryFaultAtEveryRequestFailsCleanlyOrCompletesCorrectly)
{
    zpFaultSweep::UsbKind kind;
    kind.make = [](const std::string& serial) { return zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, serial); };
    kind.scenario = [this](const zpFaultSweep::Session& session, Outcome& out)
    { Scenario(bitstream, session.firmware, session.serial, out); };
    // An erase whose polls were cut short has finished by the time the user tries again.
    kind.settle = [](zpSim::UsbPersonality& firmware)
    { static_cast<zpSim::Usb3Firmware&>(firmware).SystemFlash().FinishErase(); };
    const zpFaultSweep::SweepFigures figures = zpFaultSweep::SweepUsb(kind, "SWEEP30001");
    EXPECT_GT(figures.requests, 20u);
    zpFaultSweep::ReportFigures("USB 3.0 sweep", figures);
}

} // namespace
