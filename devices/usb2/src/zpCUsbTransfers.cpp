// Endpoint transfers of the USB 2.0 kind: wires and triggers through the endpoint requests of
// newer firmware or the command stream of older firmware, pipes, and the block transfers of
// firmware 3.x. Wires and triggers answer 0 whatever the transfer gave; pipes check the host
// interface's signature first.
#include "zpCUsbTavrel.h"

#include "WinUsbConnection.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "zpUsb2Wire.h"

#include <algorithm>
#include <array>

using namespace zpUsb2;

namespace
{

// An even number, so a long transfer is cut between 16-bit words: at most 16777214 bytes a round,
// which BlockPipe rounds further down to whole blocks.
constexpr uint32_t kMaxChunk = 0xFFFFFE;
constexpr uint16_t kTriggerIndex = 1;
constexpr uint8_t kBlockModePowerOfTwo = 6;
constexpr uint8_t kBlockModeOther = 5;
constexpr uint8_t kBlockModeWrite = 4;
// That stream has 34 items, one select, 32 words and one command, each with an opcode byte and two
// operand bytes: 102 bytes.
constexpr size_t kMaxStreamBytes = 34 * 3; // the longest stream: the wire-in update on 16 bits

bool InRange(int32_t endpoint, int32_t first, int32_t last)
{
    return endpoint >= first && endpoint <= last;
}

// Any width but 16 counts as one byte. The offsets and lengths in the wire and trigger requests
// come from this, so it must agree with PutWord and GetWord.
size_t WordBytes(int32_t width)
{
    return width == 16 ? 2 : 1;
}

// Checks no bounds: the caller leaves room for WordBytes(width) bytes. Higher bits are dropped
// without an error, so 0x1234 at width 8 goes out as 0x34.
void PutWord(uint8_t* out, uint32_t word, int32_t width)
{
    if (width == 16)
        zpPutLE16(out, static_cast<uint16_t>(word));
    else
        out[0] = static_cast<uint8_t>(word);
}

uint32_t GetWord(const uint8_t* in, int32_t width)
{
    return width == 16 ? zpGetLE16(in) : in[0];
}

// The mask test clears the lowest set bit: 512 & 511 is 0 and passes, 768 & 767 is 512 and fails.
// BlockChunk chooses the mode byte of a read by it.
bool IsPowerOfTwoBlock(uint32_t blockSize)
{
    return blockSize >= 2 && blockSize <= 1024 && (blockSize & (blockSize - 1)) == 0;
}

} // namespace

// ---- the command stream ----

int32_t zpCUsbTavrel::SendStream(const std::vector<StreamItem>& items)
{
    std::array<uint8_t, kMaxStreamBytes> bytes{};
    size_t length = 0;
    for (const StreamItem& item : items)
    {
        // An item of width 0 takes the wire width. Triggers and pipes pass their own, because the
        // device information holds the three widths separately.
        const int32_t width = item.width != 0 ? item.width : m_deviceInfo.wireWidth;
        // An item that does not fit ends the call before anything is sent. The 16-bit wire-in
        // update fills the array exactly.
        if (length + 1 + WordBytes(width) > bytes.size())
            return WINUSB_FAILED;
        bytes[length++] = item.opcode;
        PutWord(bytes.data() + length, item.operand, width);
        length += WordBytes(width);
    }
    return m_connection->ControlOut(REQ_HOST_INTERFACE, 0, 0, static_cast<uint16_t>(length), bytes.data());
}

// The operand is written in the pipe width, not the wire width. PlainPipe repeats the select for
// each chunk that needs one.
int32_t zpCUsbTavrel::SelectPipe(int32_t endpoint)
{
    return SendStream({{OP_SELECT, static_cast<uint32_t>(endpoint), m_deviceInfo.pipeWidth}});
}

// ---- wires and triggers ----

int32_t zpCUsbTavrel::UpdateWireIns(const zpTEndpointWords& wireIns)
{
    const int32_t width = m_deviceInfo.wireWidth;
    if (m_productInfo.hasEndpointRequests)
    {
        // The 64 bytes hold 32 words of 16 bits, with word 5 at byte 10. On 8 bits only the first
        // 32 bytes are filled and sent.
        std::array<uint8_t, 64> block{};
        for (size_t i = 0; i < wireIns.size(); ++i)
            PutWord(block.data() + i * WordBytes(width), wireIns[i], width);
        m_connection->ControlOut(REQ_ENDPOINTS, 0, 0, static_cast<uint16_t>(32 * WordBytes(width)),
                                 block.data());
        return NoError;
    }
    std::vector<StreamItem> items;
    items.reserve(wireIns.size() + 2);
    // One select names the first wire and the words follow without addresses of their own, so
    // wireIns must be in endpoint order. The update command goes last, after the words it applies
    // to.
    items.push_back({OP_SELECT, WireInFirst});
    for (uint32_t word : wireIns)
        items.push_back({OP_WRITE_NEXT, word});
    items.push_back({OP_COMMAND, CMD_UPDATE_WIRES});
    SendStream(items);
    return NoError;
}

// Serves both protocols: value and index belong to the endpoint request, command and address to
// the command stream. A caller passes all four, and the firmware decides which pair is used.
int32_t zpCUsbTavrel::ReadWords(uint16_t value, uint16_t index, uint8_t command, uint8_t address,
                                int32_t width, zpTEndpointWords& words)
{
    std::array<uint8_t, 64> block{};
    const uint16_t length = static_cast<uint16_t>(32 * WordBytes(width));
    int32_t read = USB_OK;
    if (m_productInfo.hasEndpointRequests)
    {
        read = m_connection->ControlIn(REQ_ENDPOINTS, value, index, length, block.data());
    }
    else
    {
        // Older firmware needs two requests in this order: the stream gives the command and
        // selects the first endpoint, then the read fetches the words from there.
        SendStream({{OP_COMMAND, command, width}, {OP_SELECT, address, width}});
        read = m_connection->ControlIn(REQ_HOST_INTERFACE, STREAM_READ_VALUE, 0, length, block.data());
    }
    // A failed read gives zero words, not what an earlier reply left nor the first words of a
    // reply cut short, which would pass for the board's.
    if (read != USB_OK)
        block.fill(0);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = GetWord(block.data() + i * WordBytes(width), width);
    return NoError;
}

// Index 0 asks for wires where UpdateTriggerOuts passes kTriggerIndex. In the command stream the
// command byte makes that difference instead.
int32_t zpCUsbTavrel::UpdateWireOuts(zpTEndpointWords& wireOuts)
{
    return ReadWords(WireOutFirst, 0, CMD_UPDATE_WIRES, WireOutFirst, m_deviceInfo.wireWidth, wireOuts);
}

int32_t zpCUsbTavrel::UpdateTriggerOuts(zpTEndpointWords& triggerOuts)
{
    return ReadWords(TriggerOutFirst, kTriggerIndex, CMD_UPDATE_TRIGGER_OUTS, TriggerOutFirst,
                     m_deviceInfo.triggerWidth, triggerOuts);
}

int32_t zpCUsbTavrel::ActivateTriggerIn(int32_t endpoint, int32_t bit)
{
    // The endpoint is checked before the bit, so a call that is wrong in both gets
    // InvalidEndpoint.
    if (!InRange(endpoint, TriggerInFirst, TriggerInLast))
        return InvalidEndpoint;
    // The bit comes from scripts; a shift by it is only defined within the word.
    if (bit < 0 || bit > 31)
        return InvalidParameter;
    // A bit beyond the trigger width leaves a zero mask on the wire.
    const uint32_t mask = 1u << bit;
    const int32_t width = m_deviceInfo.triggerWidth;
    if (m_productInfo.hasEndpointRequests)
    {
        // The wire update uses the same request with value and index 0; here the value names the
        // endpoint. The length follows the width: bit 9 on 16 bits goes out as the bytes 00 02.
        std::array<uint8_t, 2> bytes{};
        PutWord(bytes.data(), mask, width);
        m_connection->ControlOut(REQ_ENDPOINTS, static_cast<uint16_t>(endpoint), kTriggerIndex,
                                 static_cast<uint16_t>(WordBytes(width)), bytes.data());
        return NoError;
    }
    SendStream({{OP_SELECT, static_cast<uint32_t>(endpoint), width}, {OP_WRITE, mask, width}});
    return NoError;
}

// ---- pipes ----

uint32_t zpCUsbTavrel::PacketSize() const
{
    // The largest block size for the link speed. The 0 for any other speed makes
    // BlockPipeArguments refuse every block size, and BlockPipe stop before it divides by zero.
    switch (m_deviceInfo.usbSpeed)
    {
    case ZP_USBSPEED_FULL:
        return 64;
    case ZP_USBSPEED_HIGH:
        return 1024;
    default:
        return 0;
    }
}

int32_t zpCUsbTavrel::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    return BytePipe(true, endpoint, length, data);
}

int32_t zpCUsbTavrel::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    // The write path never modifies the buffer; the shared routine takes it as writable.
    return BytePipe(false, endpoint, length, const_cast<uint8_t*>(data));
}

int32_t zpCUsbTavrel::BytePipe(bool read, int32_t endpoint, int32_t length, uint8_t* data)
{
    // Cleared before any check, so a refused call reports nothing moved. PlainPipe and BlockPipe
    // also use this field as their offset into data and need it to start at 0.
    m_lastTransferLength = 0;
    if (read ? !InRange(endpoint, PipeOutFirst, PipeOutLast) : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    // A block's size travels as half its length, so block transfers cannot carry an odd byte at
    // the end: refused before anything moves rather than failed half-way.
    if ((m_deviceInfo.pipeWidth == 16 || m_blockTransferCapable) && length % 2 != 0)
        return UnsupportedFeature;
    // Tested after the parity rule: on a 16-bit pipe a length of -1 gives UnsupportedFeature,
    // while 0 and -2 give 0. An empty transfer does not reach the signature check.
    if (length < 1)
        return 0;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    // Block size 0 lets BlockPipe choose the size for each round.
    if (m_blockTransferCapable)
        return BlockPipe(read, endpoint, 0, static_cast<uint32_t>(length), data);
    return PlainPipe(read, endpoint, static_cast<uint32_t>(length), data);
}

int32_t zpCUsbTavrel::PlainPipe(bool read, int32_t endpoint, uint32_t length, uint8_t* data)
{
    uint32_t remaining = length;
    while (remaining > 0)
    {
        const uint32_t chunk = std::min(remaining, kMaxChunk);
        uint8_t* at = data + m_lastTransferLength;
        // Goes in as the number of bytes wanted and comes back as the number that moved.
        uint32_t moved = chunk;
        int32_t result = USB_OK;
        if (read)
        {
            // Only firmware without endpoint requests needs the select before a read; the length
            // request below names the endpoint itself. Writes have no such request, so they select
            // every time.
            if (!m_productInfo.hasEndpointRequests && SelectPipe(endpoint) != USB_OK)
                return Failed;
            // The board is told the size of each chunk before the bulk read, as four little-endian
            // bytes.
            std::array<uint8_t, 4> announce{};
            zpPutLE32(announce.data(), chunk);
            if (m_connection->ControlOut(REQ_PIPE_OUT_LENGTH, static_cast<uint16_t>(endpoint), 0, 4,
                                         announce.data()) != USB_OK)
                return Failed;
            result = m_connection->ReadPipe(PIPE_IN, at, moved);
        }
        else
        {
            if (SelectPipe(endpoint) != USB_OK)
                return Failed;
            result = m_connection->WritePipe(PIPE_OUT, at, moved);
        }
        // Without this limit a reported count above the chunk would wrap the unsigned remaining
        // round to a huge value.
        moved = std::min(moved, chunk);
        // Counted before the result is judged, so after a timeout or failure the field still tells
        // how many bytes did move. A short write that succeeded goes round again: of 100 bytes
        // with 60 taken, the next round sends 40 from offset 60. A short read fails.
        m_lastTransferLength += moved;
        remaining -= moved;
        if (result == USB_TIMEOUT)
            return Timeout;
        // A board that takes or gives nothing more would otherwise be asked for ever.
        if (result != USB_OK || moved == 0 || (read && moved < chunk))
            return Failed;
    }
    return static_cast<int32_t>(m_lastTransferLength);
}

int32_t zpCUsbTavrel::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data)
{
    if (const int32_t checked = BlockPipeArguments(true, endpoint, blockSize, length); checked <= 0)
        return checked;
    return BlockPipe(true, endpoint, static_cast<uint32_t>(blockSize), static_cast<uint32_t>(length), data);
}

int32_t zpCUsbTavrel::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                         const uint8_t* data)
{
    if (const int32_t checked = BlockPipeArguments(false, endpoint, blockSize, length); checked <= 0)
        return checked;
    return BlockPipe(false, endpoint, static_cast<uint32_t>(blockSize), static_cast<uint32_t>(length),
                     const_cast<uint8_t*>(data));
}

// 1 when the transfer may go ahead, else its result (0 for nothing to move, or an error code).
int32_t zpCUsbTavrel::BlockPipeArguments(bool read, int32_t endpoint, int32_t blockSize, int32_t length)
{
    m_lastTransferLength = 0;
    if (read ? !InRange(endpoint, PipeOutFirst, PipeOutLast) : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    // This must come before the remainder below, which would divide by a zero block size. Even
    // sizes are required because BlockChunk sends half the size.
    if (blockSize <= 0 || blockSize % 2 != 0 || static_cast<uint32_t>(blockSize) > PacketSize())
        return InvalidBlockSize;
    if (length % blockSize != 0)
        return UnsupportedFeature;
    if (length < 1)
        return 0;
    // Both orders give the same error. On a board without block transfers, though, a read stops
    // before CheckHostInterface and a write still calls it.
    if (read)
    {
        if (!m_blockTransferCapable || !CheckHostInterface())
            return UnsupportedFeature;
    }
    else if (!CheckHostInterface() || !m_blockTransferCapable)
    {
        return UnsupportedFeature;
    }
    return 1;
}

int32_t zpCUsbTavrel::BlockPipe(bool read, int32_t endpoint, uint32_t blockSize, uint32_t length,
                                uint8_t* data)
{
    uint32_t remaining = length;
    while (remaining > 0)
    {
        // With no size given, the last round shrinks to what is left: 1500 bytes at high speed go
        // as one block of 1024, then one of 476. The size stays even because BytePipe refused odd
        // lengths.
        const uint32_t block = blockSize != 0 ? blockSize : std::min(PacketSize(), remaining);
        if (block == 0)
            return UnsupportedFeature; // no link speed, no block size
        // Rounds down to whole blocks: with blocks of 1024, a chunk holds at most 16776192 bytes.
        // It cannot become 0, since remaining is at least one block.
        const uint32_t chunk = std::min(remaining, kMaxChunk) / block * block;
        const int32_t result = BlockChunk(read, endpoint, block, chunk, data + m_lastTransferLength);
        if (result != NoError)
            return result;
        // A chunk counts only when it moved completely, so after a failure the length covers the
        // finished chunks and not a partial one, unlike in PlainPipe.
        m_lastTransferLength += chunk;
        remaining -= chunk;
    }
    return static_cast<int32_t>(m_lastTransferLength);
}

int32_t zpCUsbTavrel::BlockChunk(bool read, int32_t endpoint, uint32_t blockSize, uint32_t length,
                                 uint8_t* data)
{
    // Half the size travels as the request's value: 1024 goes out as 512.
    const uint16_t half = static_cast<uint16_t>(blockSize / 2);
    std::array<uint8_t, 6> setup{};
    setup[0] = static_cast<uint8_t>(endpoint);
    uint32_t moved = length;
    if (read)
    {
        // A read sends all six setup bytes: endpoint, mode, then the chunk length from offset 2. A
        // write sends only the first two.
        setup[1] = IsPowerOfTwoBlock(blockSize) ? kBlockModePowerOfTwo : kBlockModeOther;
        zpPutLE32(setup.data() + 2, length);
        if (m_connection->ControlOut(REQ_BLOCK_SETUP, half, 0, 6, setup.data()) != USB_OK)
            return Failed;
        const int32_t result = m_connection->ReadPipe(PIPE_IN, data, moved);
        if (result == USB_TIMEOUT)
            return Timeout;
        return result == USB_OK && moved == length ? NoError : Failed;
    }

    setup[1] = kBlockModeWrite;
    if (m_connection->ControlOut(REQ_BLOCK_SETUP, half, 0, 2, setup.data()) != USB_OK)
        return Failed;
    const int32_t result = m_connection->WritePipe(PIPE_OUT, data, moved);
    if (result == USB_TIMEOUT)
        return Timeout;
    // A write the board refused is never completed: asking would only run out the budget.
    if (result != USB_OK || moved != length)
        return Failed;
    if (!m_blockTransferCapable)
    {
        zpPlatform::SleepMilliseconds(1);
        return NoError;
    }
    return WaitBlockWriteCompletion();
}

int32_t zpCUsbTavrel::WaitBlockWriteCompletion()
{
    // Only the sleeps are charged to the budget, not the time the requests take. With a timeout of
    // 10 and an interval of 5 the status is read three times, as the budget falls to 5, 0 and -5.
    int64_t budget = m_transferTimeout;
    while (true)
    {
        std::array<uint8_t, 2> status{};
        if (m_connection->ControlIn(REQ_BLOCK_COMPLETION, 0, 0, 2, status.data()) != USB_OK)
            return Failed;
        if (status[0] == 0 && status[1] == 0)
            return NoError;
        zpPlatform::SleepMilliseconds(m_pollingInterval);
        budget -= m_pollingInterval;
        if (budget < 0)
            return Timeout;
    }
}
