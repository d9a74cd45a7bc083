#pragma once
// For fuzz targets that hand a simulated board a sequence of USB transfers read from the input.
// Each transfer is
//   kind (1 byte: control out, control in, bulk out, bulk in, pipe reset), request or pipe (1),
//   value (2, LE), index (2, LE), length (2, LE, taken modulo 8192), then for OUT transfers
//   `length` data bytes (fewer when the input ends).
// The board must answer or refuse each one without a crash and never claim to have moved more
// bytes than it was given or asked for.

#include "FuzzReader.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace zpFuzz
{

// Runs up to 64 transfers of the input against `board`, whose ControlOut, ControlIn, BulkOut,
// BulkIn and ResetPipe take the transfers as the simulated firmwares do.
template <class Board> void RunTransfers(Reader& in, Board& board)
{
    for (int transfers = 0; !in.Empty() && transfers < 64; ++transfers)
    {
        const uint8_t kind = in.Byte() % 5;
        const uint8_t request = in.Byte();
        const uint16_t value = in.Word();
        const uint16_t index = in.Word();
        const size_t length = in.Word() % 8192;
        size_t transferred = 0;
        size_t limit = length;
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
            limit = bytes.size();
            board.BulkOut(request, bytes, transferred);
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
        if (transferred > limit)
            std::abort();
    }
}

} // namespace zpFuzz
