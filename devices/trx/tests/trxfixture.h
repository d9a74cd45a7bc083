#pragma once
// A simulated bus with TRX boards on a virtual clock and the TRX kind installed, with the log
// helpers of the USB 3.0 tests.

#include "platform/byteorder.h"
#include "sim/trx/linkimage.h"
#include "usb3fixture.h"
#include "zpCUsbTRX.h"
#include "zpResetProfile.h"
#include "zpTrxSimBoard.h"
#include "zpUsb3Products.h"

#include <span>

class TrxTest : public Usb3Test
{
protected:
    TrxTest()
    {
        m_savedTrxKind = zpGetDeviceKind(zpEDeviceKindSlot::TRX);
        zpInstallTrxKind();
    }
    ~TrxTest() override { zpSetDeviceKind(zpEDeviceKindSlot::TRX, m_savedTrxKind); }

    zpSim::BoardId PlugTrx(const std::string& serial = "SIMTRX0001",
                           const zpTTrxSimBoardOptions& options = {})
    {
        zpSim::SimulatedBoard board = zpMakeTrxSimBoard(serial, options);
        trx = static_cast<zpSim::TrxFirmware*>(board.personality.get());
        board_ = m_bus.Plug(std::move(board.record), std::move(board.personality));
        return board_;
    }

    // A TRX board opened through the device object, as the local realm opens it.
    // `impl` is its TRX implementation from then on.
    std::unique_ptr<zpCTavrel> OpenTrx(const std::string& serial = "SIMTRX0001")
    {
        std::unique_ptr<zpCTavrelImpl> opened = zpCTavrel::OpenImplementation(serial);
        impl = opened ? opened->GetTRXImplementation() : nullptr;
        if (opened && !impl)
            ADD_FAILURE() << serial << " was not opened as a TRX board";
        if (!impl)
            return nullptr;
        return std::make_unique<zpCTavrel>(std::move(opened));
    }

    // A user design whose bytes from the sync word on number `fromSync`, after `header` bytes of
    // file header.
    static std::vector<uint8_t> UserBitstream(size_t fromSync, size_t header = 0,
                                              zpSim::SimDesign design = {})
    {
        return zpSim::BuildSimBitstream(design, header, fromSync - 24);
    }

    // Opens a board and configures its user FPGA with a design that holds the link's other end.
    std::unique_ptr<zpCTavrel> OpenConfigured(const std::string& serial = "SIMTRX0001",
                                              const zpTTrxSimBoardOptions& options = {})
    {
        PlugTrx(serial, options);
        std::unique_ptr<zpCTavrel> device = OpenTrx(serial);
        if (!device)
            return nullptr;
        const std::vector<uint8_t> bits = UserBitstream(1000);
        const int32_t result = impl->ConfigureFPGA(bits.data(), bits.size(), nullptr, nullptr);
        EXPECT_EQ(result, 0) << "configuring the user FPGA";
        return device;
    }

    // The vendor requests of one address space (the index), in order.
    std::vector<Sent> TrafficAt(uint16_t index, std::initializer_list<uint8_t> requests) const
    {
        std::vector<Sent> out;
        for (const Sent& s : VendorTraffic(requests))
            if (s.index == index)
                out.push_back(s);
        return out;
    }

    // The data of the pipe commands (request 0xC6) in order.
    std::vector<std::vector<uint8_t>> PipeCommands() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& t : Requests(0xC6))
            out.push_back(t.data);
        return out;
    }

    zpSim::TrxFirmware* trx = nullptr;
    zpCUsbTRX* impl = nullptr; // of the device OpenTrx opened last

private:
    zpTDeviceKind m_savedTrxKind;
};

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return offset + 4 <= bytes.size() ? zpGetLE32(bytes.data() + offset) : 0xDEADBEEF;
}
