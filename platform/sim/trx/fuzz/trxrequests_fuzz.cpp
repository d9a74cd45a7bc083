// The simulated TRX board's requests: the input is a first byte (bit 0: the link FPGA is loaded
// with its image first, bit 1: the user FPGA holds a design, bits 2-4: the firmware's minor
// version), then a sequence of transfers (UsbTransferInput.h) handed to one board through the
// same entry points the bus uses. The board answers or refuses every sequence without a crash,
// and never claims to have moved more bytes than asked.
#include "UsbTransferInput.h"
#include "sim/trx/linkimage.h"
#include "sim/trx/trxfirmware.h"

#include "platform/byteorder.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

// The link image as the host sends it: each byte on the second of four lanes.
const std::vector<uint8_t>& LinkWire()
{
    static const std::vector<uint8_t> wire = []
    {
        const std::vector<uint8_t>& image = zpSim::LinkImage();
        std::vector<uint8_t> out(image.size() * 4, 0);
        for (size_t i = 0; i < image.size(); ++i)
            out[4 * i + 1] = image[i];
        return out;
    }();
    return wire;
}

void LoadLink(zpSim::TrxFirmware& board)
{
    std::vector<uint8_t> header(4096, 0);
    zpPutLE32(header.data(), 0xBE097C3D);
    zpPutLE32(header.data() + 8, static_cast<uint32_t>(LinkWire().size()));
    board.ControlOut(0xC0, 1, 0x8000, header);
    size_t moved = 0;
    board.BulkOut(0x01, LinkWire(), moved);
    if (!board.LinkConfigured())
        std::abort();
}

// The board of each setup, made once: loading the link FPGA unpacks megabytes of wire, so every
// input starts from a copy of the prepared board instead, in the same state.
const zpSim::TrxFirmware& PreparedBoard(uint8_t setup)
{
    static std::array<std::unique_ptr<zpSim::TrxFirmware>, 32> boards;
    std::unique_ptr<zpSim::TrxFirmware>& board = boards[setup % boards.size()];
    if (!board)
    {
        zpSim::TrxBoardConfig config;
        config.controller.firmwareMinor = (setup >> 2) % 8;
        config.linkHostInterfaceMarker = 0x7A3C5E01;
        config.linkHostInterfaceId = 0x0E3A0030;
        if (setup & 2)
            config.userBootDesign = zpSim::SimDesign{};
        board = std::make_unique<zpSim::TrxFirmware>(config);
        if (setup & 1)
            LoadLink(*board);
    }
    return *board;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zpFuzz::Reader in(data, size);
    zpSim::TrxFirmware board(PreparedBoard(in.Byte()));
    zpFuzz::RunTransfers(in, board);
    return 0;
}
