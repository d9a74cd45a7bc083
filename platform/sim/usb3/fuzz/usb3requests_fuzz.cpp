// The simulated USB 3.0 board's requests: the input is a sequence of transfers, each
//   kind (1 byte: control out, control in, bulk out, bulk in, pipe reset), request or pipe (1),
//   value (2, LE), index (2, LE), length (2, LE), then for OUT transfers `length` data bytes,
// handed to one board through the same entry points the bus uses. The board answers or refuses
// every sequence without a crash, and never claims to have moved more bytes than asked.
#include "sim/usb3/bitstream.h"
#include "sim/usb3/usb3firmware.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t Word()
    {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        n = std::min(n, m_size - std::min(m_at, m_size));
        std::vector<uint8_t> bytes(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    zpSim::Usb3BoardConfig config;
    config.firmwareMinor = in.Byte() % 8; // 2.0 .. 2.7, and the first byte varies the board
    config.capabilities = in.Byte();
    config.deviceId = "Fuzzed board";
    zpSim::Usb3Firmware board(config);
    for (int transfers = 0; !in.Empty() && transfers < 64; ++transfers)
    {
        const uint8_t kind = in.Byte() % 5;
        const uint8_t request = in.Byte();
        const uint16_t value = in.Word();
        const uint16_t index = in.Word();
        const size_t length = in.Word() % 8192;
        size_t transferred = 0;
        switch (kind)
        {
        case 0:
            board.ControlOut(request, value, index, in.Bytes(length));
            break;
        case 1:
        {
            std::vector<uint8_t> buffer(length);
            board.ControlIn(request, value, index, buffer, transferred);
            break;
        }
        case 2:
        {
            const std::vector<uint8_t> bytes = in.Bytes(length);
            board.BulkOut(request, bytes, transferred);
            if (transferred > bytes.size())
                std::abort();
            break;
        }
        case 3:
        {
            std::vector<uint8_t> buffer(length);
            board.BulkIn(request, buffer, transferred);
            break;
        }
        default:
            board.ResetPipe(request);
            break;
        }
        if (kind != 0 && kind != 2 && transferred > length)
            std::abort();
    }
    return 0;
}
