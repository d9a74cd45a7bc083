// The pipe transfers of the kinds that speak the boards' USB 3.0 protocol. A transfer is cut into
// pipe commands of at most MAX_COMMAND_BYTES (whole blocks), each announced by a 32-byte command
// and moved in bulk pieces of at most MAX_PIECE_BYTES; a write then waits until the board reports
// it taken. The kinds differ only in the access check before a transfer, what a failure makes them
// forget, and the tail of the pipe command.
#include "zpCUsb3TavrelBase.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>

using namespace zpUsb3;

int32_t zpCUsb3TavrelBase::BytePipe(uint16_t space, int32_t endpoint, int32_t length, uint8_t* in)
{
    return CheckedBytePipe(space, endpoint, length, {true, in, nullptr});
}

int32_t zpCUsb3TavrelBase::BytePipe(uint16_t space, int32_t endpoint, int32_t length, const uint8_t* out)
{
    return CheckedBytePipe(space, endpoint, length, {false, nullptr, out});
}

int32_t zpCUsb3TavrelBase::BlockPipe(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                                     uint8_t* in)
{
    return CheckedBlockPipe(space, endpoint, blockSize, length, {true, in, nullptr});
}

int32_t zpCUsb3TavrelBase::BlockPipe(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                                     const uint8_t* out)
{
    return CheckedBlockPipe(space, endpoint, blockSize, length, {false, nullptr, out});
}

int32_t zpCUsb3TavrelBase::CheckedBytePipe(uint16_t space, int32_t endpoint, int32_t length,
                                           const PipeBuffer& buffer)
{
    m_lastTransferLength = 0;
    if (buffer.read ? !InRange(endpoint, PipeOutFirst, PipeOutLast)
                    : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    if (length % 16 != 0)
        return UnsupportedFeature;
    if (length <= 0)
        return 0;
    if (!CheckTransferAccess(space))
        return UnsupportedFeature;
    return PipeTransfer(space, endpoint, 0, length, buffer);
}

int32_t zpCUsb3TavrelBase::CheckedBlockPipe(uint16_t space, int32_t endpoint, int32_t blockSize,
                                            int32_t length, const PipeBuffer& buffer)
{
    m_lastTransferLength = 0;
    const bool read = buffer.read;
    if (read ? !InRange(endpoint, PipeOutFirst, PipeOutLast) : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    // A block size of zero or below would divide by zero below; the board cannot take it either.
    if (blockSize % 16 != 0 || blockSize <= 0)
        return InvalidBlockSize;
    const bool sizeFits = static_cast<uint32_t>(blockSize) <= PacketSize() && IsBlockSizeAllowed(blockSize);
    // Reading tests the length first, writing the block size first.
    if (!read && !sizeFits)
        return InvalidBlockSize;
    if (length % blockSize != 0)
        return UnsupportedFeature;
    if (length <= 0)
        return 0;
    if (read && !sizeFits)
        return InvalidBlockSize;
    if (!CheckTransferAccess(space))
        return UnsupportedFeature;
    return PipeTransfer(space, endpoint, blockSize, length, buffer);
}

int32_t zpCUsb3TavrelBase::PipeTransfer(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                                        const PipeBuffer& buffer)
{
    const uint32_t packet = PacketSize();
    if (packet == 0)
        return UnsupportedFeature; // no bus speed, no packet size to split by
    uint32_t remaining = static_cast<uint32_t>(length);
    while (remaining > 0)
    {
        const uint32_t block = blockSize > 0 ? static_cast<uint32_t>(blockSize) : std::min(packet, remaining);
        const uint32_t count = std::min(remaining, MAX_COMMAND_BYTES) / block * block;
        const int32_t result = PipeCommand(space, endpoint, count, block, buffer, m_lastTransferLength);
        if (result != NoError)
            return result;
        m_lastTransferLength += count;
        remaining -= count;
    }
    return static_cast<int32_t>(m_lastTransferLength);
}

int32_t zpCUsb3TavrelBase::PipeCommand(uint16_t space, int32_t endpoint, uint32_t count, uint32_t blockSize,
                                       const PipeBuffer& buffer, uint32_t offset)
{
    const bool read = buffer.read;
    std::array<uint8_t, PIPE_COMMAND_SIZE> command{};
    zpPutLE32(command.data(), count);
    zpPutLE16(command.data() + 4, static_cast<uint16_t>(blockSize));
    zpPutLE32(command.data() + 6, read ? PIPE_OPERATION_READ : PIPE_OPERATION_WRITE);
    zpPutLE32(command.data() + 10, 1);
    command[14] = static_cast<uint8_t>(endpoint);
    PutPipeCommandTail(command.data(), count, blockSize);
    if (Connection().ControlOut(REQ_PIPE_COMMAND, read ? 1 : 0, space, command.size(), command.data()) !=
        USB_OK)
        return TransferFailed();

    uint32_t done = 0;
    int32_t pieceResult = USB_OK;
    while (done < count)
    {
        const uint32_t want = std::min(count - done, MAX_PIECE_BYTES);
        uint32_t moved = want;
        pieceResult = read ? Connection().ReadPipe(PIPE_DATA_IN, buffer.in + offset + done, moved)
                           : Connection().WritePipe(PIPE_DATA_OUT, buffer.out + offset + done, moved);
        done += std::min(moved, want);
        if (pieceResult != USB_OK || moved < want)
            break;
    }
    if (done < count)
    {
        // What moved before the failure still counts as moved.
        m_lastTransferLength += done;
        return AbortPipe(read, pieceResult == USB_TIMEOUT);
    }
    return read ? NoError : WaitWriteCompletion();
}

int32_t zpCUsb3TavrelBase::AbortPipe(bool read, bool timedOut)
{
    const int32_t abort = Connection().ControlOut(REQ_PIPE_ABORT, 0, read ? 1 : 0, 0, nullptr);
    const int32_t failed = TransferFailed();
    if (!timedOut || abort != USB_OK)
        return failed;
    Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr);
    return Timeout;
}

int32_t zpCUsb3TavrelBase::WaitWriteCompletion()
{
    std::array<uint8_t, PIPE_COMMAND_SIZE> status{};
    int64_t timeLeft = m_transferTimeout;
    while (true)
    {
        if (Connection().ControlIn(REQ_PIPE_STATUS, 0, 0, status.size(), status.data()) != USB_OK)
            return TransferFailed();
        if (status[8] == PIPE_WRITE_TAKEN)
            return NoError;
        if (timeLeft < 0)
        {
            TransferFailed();
            Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr);
            return Timeout;
        }
        zpPlatform::SleepMilliseconds(m_pollingInterval);
        timeLeft -= m_pollingInterval;
    }
}
