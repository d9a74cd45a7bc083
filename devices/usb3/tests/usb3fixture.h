#pragma once
// A simulated bus with USB 3.0 boards on a virtual clock, the USB 3.0 kind installed, and helpers
// that read the bus log.

#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "sim/common/bitstream.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class Usb3Test : public testing::Test
{
protected:
    using Transfers = std::vector<zpSim::LoggedTransfer>;

    Usb3Test() : m_useBus(m_bus), m_useClock(m_clock)
    {
        m_bus.SetLogContents(true);
        m_savedKinds = zpGetDeviceKind(zpEDeviceKindSlot::Usb3);
        zpInstallUsb3Kind();
    }
    ~Usb3Test() override
    {
        zpSetDeviceKind(zpEDeviceKindSlot::Usb3, m_savedKinds);
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }

    // Plugs a board and remembers its firmware as `firmware`.
    zpSim::BoardId Plug(int32_t product = ZP_PRODUCT_QB4100K160T, const std::string& serial = "SIM0000001",
                        const zpTUsb3SimBoardOptions& options = {})
    {
        zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(product, serial, options);
        firmware = static_cast<zpSim::Usb3Firmware*>(board.personality.get());
        board_ = m_bus.Plug(std::move(board.record), std::move(board.personality));
        return board_;
    }

    // Opens the board through the device object's list of kinds, as the local realm does.
    std::unique_ptr<zpCTavrel> Open(const std::string& serial = "SIM0000001")
    {
        std::unique_ptr<zpCTavrelImpl> impl = zpCTavrel::OpenImplementation(serial);
        if (!impl)
            return nullptr;
        return std::make_unique<zpCTavrel>(std::move(impl));
    }

    // A bitstream file of our own format in a scratch folder.
    std::string WriteBitstream(const std::vector<uint8_t>& bytes, const std::string& name = "design.bit")
    {
        if (m_dir.empty())
        {
            m_dir = std::filesystem::temp_directory_path() /
                    ("usb3test-" + std::to_string(::getpid()) + "-" + std::to_string(m_files++));
            std::filesystem::create_directories(m_dir);
        }
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }

    Transfers Log() const { return m_bus.LogOf(board_); }
    Transfers Requests(uint8_t request) const
    {
        Transfers out;
        for (const auto& t : Log())
            if ((t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn) &&
                t.setup.request == request)
                out.push_back(t);
        return out;
    }
    Transfers Bulk(zpSim::TransferKind kind, uint8_t pipe) const
    {
        Transfers out;
        for (const auto& t : Log())
            if (t.kind == kind && t.pipe == pipe)
                out.push_back(t);
        return out;
    }
    // The vendor requests in log order, "C1 IN", "C3 IN", ... for asserting sequences.
    std::vector<std::string> RequestTrail() const
    {
        std::vector<std::string> out;
        for (const auto& t : Log())
        {
            const bool control =
                t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn;
            if (control && (t.setup.requestType & 0x60) != 0x40)
                continue; // descriptor reads of the USB layer
            char text[32];
            if (t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn)
                std::snprintf(text, sizeof text, "%02X %s", t.setup.request, t.setup.IsIn() ? "IN" : "OUT");
            else if (t.kind == zpSim::TransferKind::PipeReset)
                std::snprintf(text, sizeof text, "reset %02X", t.pipe);
            else
                std::snprintf(text, sizeof text, "bulk %02X", t.pipe);
            out.push_back(text);
        }
        return out;
    }
    void ClearLog() { m_bus.ClearLog(); }
    // The i-th transfer of a list. A missing one fails the test and reads as an empty transfer,
    // so that a regression is a failure rather than a crash of the test program.
    static zpSim::LoggedTransfer At(const Transfers& transfers, size_t i)
    {
        if (i < transfers.size())
            return transfers[i];
        ADD_FAILURE() << "the log holds " << transfers.size() << " such transfers, not " << i + 1;
        return {};
    }

public:
    // One vendor request as a test expects it: request, value, index and the bytes asked for.
    struct Sent
    {
        uint8_t request = 0;
        bool in = false;
        uint16_t value = 0;
        uint16_t index = 0;
        uint32_t length = 0;
        bool operator==(const Sent&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Sent& s)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%02X %s value %u index %u length %u", s.request,
                          s.in ? "IN" : "OUT", s.value, s.index, s.length);
            return out << text;
        }
    };

protected:
    // The vendor requests of the log whose request number is listed, in order.
    std::vector<Sent> VendorTraffic(std::initializer_list<uint8_t> requests) const
    {
        std::vector<Sent> out;
        for (const auto& t : Log())
        {
            const bool control =
                t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn;
            if (!control || (t.setup.requestType & 0x60) != 0x40 ||
                std::find(requests.begin(), requests.end(), t.setup.request) == requests.end())
                continue;
            out.push_back({t.setup.request, t.setup.IsIn(), t.setup.value, t.setup.index, t.setup.length});
        }
        return out;
    }

    zpSim::SimBus m_bus;
    zpPlatform::ScopedUsbBackend m_useBus;
    zpPlatform::VirtualClock m_clock;
    zpPlatform::ScopedClock m_useClock;
    zpSim::Usb3Firmware* firmware = nullptr;
    zpSim::BoardId board_ = 0;

private:
    zpTDeviceKind m_savedKinds;
    std::filesystem::path m_dir;
    int m_files = 0;
};

// `size` bytes that differ from their neighbours and from one block of 256 to the next, so that
// a byte moved, lost or repeated on its way shows.
inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}
