#pragma once
// A simulated PCI Express driver with boards on a virtual clock, the PCI Express kind installed,
// and helpers that read the driver's log as a trail of register accesses and requests.

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/pcie.h"
#include "platform/sim/pciedriver.h"
#include "sim/common/bitstream.h"
#include "zpCPCITavrel.h"
#include "zpCTavrel.h"
#include "zpDeviceKinds.h"
#include "zpPCIeSimBoard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class PCIeTest : public testing::Test
{
protected:
    PCIeTest() : m_useDriver(driver), m_useClock(clock)
    {
        driver.SetLogContents(true);
        m_savedKind = zpGetDeviceKind(zpEDeviceKindSlot::PciExpress);
        zpInstallPCIeKind();
    }
    ~PCIeTest() override { zpSetDeviceKind(zpEDeviceKindSlot::PciExpress, m_savedKind); }

    // Plugs a board and remembers it as `board`.
    zpSim::PcieBoardId Plug(const std::string& serial = "PCI0000001",
                            const zpTPCIeSimBoardOptions& options = {},
                            int32_t product = ZP_PRODUCT_QB3100LX45)
    {
        std::unique_ptr<zpSim::PcieBoard> made = zpMakePCIeSimBoard(product, serial, options);
        board = made.get();
        boardId = driver.Plug(std::move(made));
        return boardId;
    }

    std::unique_ptr<zpCTavrel> Open(const std::string& serial = "PCI0000001")
    {
        std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
        if (!impl)
            return nullptr;
        return std::make_unique<zpCTavrel>(std::move(impl));
    }

    // One line per request, liveness queries left out unless asked for:
    //   "W0 090=40"      memory write, window 0, offset 0x090, value 0x40
    //   "R4 002/16"      16-bit memory read (32-bit reads have no suffix)
    //   "CFG 128 -> 259" configuration request with its length and the status returned
    //   "DMA 64 mode 64" DMA request with its length and mode
    //   "ALIVE"          liveness query
    // A request the driver refused ends in " failed".
    static std::string Describe(const zpSim::LoggedRequest& r)
    {
        char text[64];
        switch (r.request)
        {
        case zpPlatform::PCIE_REQUEST_READ_MEMORY:
            std::snprintf(text, sizeof text, "R%u %03X%s", r.In32(0), r.In32(4), r.In32(8) == 1 ? "/16" : "");
            break;
        case zpPlatform::PCIE_REQUEST_WRITE_MEMORY:
            std::snprintf(text, sizeof text, "W%u %03X=%X", r.In32(0), r.In32(4), r.In32(12));
            break;
        case zpPlatform::PCIE_REQUEST_CONFIGURE_FPGA:
            std::snprintf(text, sizeof text, "CFG %u -> %u", r.In32(0), r.Out32(16));
            break;
        case zpPlatform::PCIE_REQUEST_DMA_TRANSFER:
            std::snprintf(text, sizeof text, "DMA %u mode %u", r.In32(8), r.In32(12));
            break;
        case zpPlatform::PCIE_REQUEST_LIVENESS:
            std::snprintf(text, sizeof text, "ALIVE");
            break;
        default:
            std::snprintf(text, sizeof text, "%06X", r.request);
        }
        return std::string(text) + (r.ok ? "" : " failed");
    }
    std::vector<std::string> Trail(bool withLiveness = false) const
    {
        std::vector<std::string> out;
        for (const auto& r : driver.LogOf(boardId))
            if (withLiveness || r.request != zpPlatform::PCIE_REQUEST_LIVENESS)
                out.push_back(Describe(r));
        return out;
    }
    std::vector<zpSim::LoggedRequest> Requests(uint32_t code) const
    {
        std::vector<zpSim::LoggedRequest> out;
        for (const auto& r : driver.LogOf(boardId))
            if (r.request == code)
                out.push_back(r);
        return out;
    }
    void ClearLog() { driver.ClearLog(); }

    zpSim::SimPcieDriver driver;
    zpPlatform::ScopedPcieDriverBackend m_useDriver;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock m_useClock;
    zpSim::PcieBoard* board = nullptr;
    zpSim::PcieBoardId boardId = 0;

private:
    zpTDeviceKind m_savedKind;
};
