// Endpoint transfers of the USB 3.0 kind: wires, triggers, pipes and register batches. Every
// transfer is guarded by the host-interface check; every failed transfer resets the
// host-interface state so that the next one asks the FPGA again.
#include "zpCUsb3Tavrel.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace zpUsb3;

// ---- wires and triggers ----

int32_t zpCUsb3Tavrel::UpdateWireIns(const zpTEndpointWords& wireIns)
{
    if (!CheckHostInterface())
        return UnsupportedFeature;
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    PutWords(block.data(), wireIns);
    if (Connection().ControlOut(REQ_WIRE_INS, 0, 0, block.size(), block.data()) != USB_OK)
        return TransferFailed();
    return NoError;
}

int32_t zpCUsb3Tavrel::ReadWordBlock(uint8_t request, uint16_t value, zpTEndpointWords& words)
{
    if (!CheckHostInterface())
        return UnsupportedFeature;
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    if (Connection().ControlIn(request, value, 0, block.size(), block.data()) != USB_OK)
        return TransferFailed();
    GetWords(block.data(), words);
    return NoError;
}

int32_t zpCUsb3Tavrel::ReadBackWireIns(zpTEndpointWords& wireIns)
{
    // Called after an attach and after each configuration: always ask the new design.
    ResetHostInterfaceState();
    return ReadWordBlock(REQ_WIRE_INS, 1, wireIns);
}

int32_t zpCUsb3Tavrel::UpdateWireOuts(zpTEndpointWords& wireOuts)
{
    return ReadWordBlock(REQ_WIRE_OUTS, 0, wireOuts);
}

int32_t zpCUsb3Tavrel::UpdateTriggerOuts(zpTEndpointWords& triggerOuts)
{
    return ReadWordBlock(REQ_TRIGGER_OUTS, 0, triggerOuts);
}

int32_t zpCUsb3Tavrel::ActivateTriggerIn(int32_t endpoint, int32_t bit)
{
    if (!InRange(endpoint, TriggerInFirst, TriggerInLast))
        return InvalidEndpoint;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    if (Connection().ControlOut(REQ_TRIGGER_IN, static_cast<uint16_t>(bit), static_cast<uint16_t>(endpoint),
                                0, nullptr) != USB_OK)
        return TransferFailed();
    return NoError;
}

// ---- pipes ----

int32_t zpCUsb3Tavrel::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    return BytePipe(true, endpoint, length, data);
}

int32_t zpCUsb3Tavrel::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    // The write path never modifies the buffer; the shared routine takes it as writable.
    return BytePipe(false, endpoint, length, const_cast<uint8_t*>(data));
}

int32_t zpCUsb3Tavrel::BytePipe(bool read, int32_t endpoint, int32_t length, uint8_t* data)
{
    m_lastTransferLength = 0;
    if (read ? !InRange(endpoint, PipeOutFirst, PipeOutLast) : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    if (length % 16 != 0)
        return UnsupportedFeature;
    if (length <= 0)
        return 0;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    return PipeTransfer(read, endpoint, 0, length, data);
}

int32_t zpCUsb3Tavrel::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length,
                                            uint8_t* data)
{
    m_lastTransferLength = 0;
    if (!InRange(endpoint, PipeOutFirst, PipeOutLast))
        return InvalidEndpoint;
    if (blockSize % 16 != 0 || blockSize == 0)
        return InvalidBlockSize;
    if (length % blockSize != 0)
        return UnsupportedFeature;
    if (length <= 0)
        return 0;
    if (static_cast<uint32_t>(blockSize) > PacketSize() || !IsBlockSizeAllowed(blockSize))
        return InvalidBlockSize;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    return PipeTransfer(true, endpoint, blockSize, length, data);
}

int32_t zpCUsb3Tavrel::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                          const uint8_t* data)
{
    m_lastTransferLength = 0;
    if (!InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    // A zero block size would divide by zero below; the board cannot take it either.
    if (blockSize % 16 != 0 || blockSize <= 0)
        return InvalidBlockSize;
    if (static_cast<uint32_t>(blockSize) > PacketSize() || !IsBlockSizeAllowed(blockSize))
        return InvalidBlockSize;
    if (length % blockSize != 0)
        return UnsupportedFeature;
    if (length <= 0)
        return 0;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    return PipeTransfer(false, endpoint, blockSize, length, const_cast<uint8_t*>(data));
}

int32_t zpCUsb3Tavrel::PipeTransfer(bool read, int32_t endpoint, int32_t blockSize, int32_t length,
                                    uint8_t* data)
{
    const uint32_t packet = PacketSize();
    if (packet == 0)
        return UnsupportedFeature; // no bus speed, no packet size to split by
    uint32_t remaining = static_cast<uint32_t>(length);
    while (remaining > 0)
    {
        const uint32_t block = blockSize > 0 ? static_cast<uint32_t>(blockSize) : std::min(packet, remaining);
        const uint32_t count = std::min(remaining, MAX_COMMAND_BYTES) / block * block;
        const int32_t result = PipeCommand(read, endpoint, count, block, data + m_lastTransferLength);
        if (result != NoError)
            return result;
        m_lastTransferLength += count;
        remaining -= count;
    }
    return static_cast<int32_t>(m_lastTransferLength);
}

int32_t zpCUsb3Tavrel::SendPipeHeader(bool read, int32_t endpoint, uint32_t count, uint32_t blockSize)
{
    std::array<uint8_t, PIPE_COMMAND_SIZE> command{};
    zpPutLE32(command.data(), count);
    zpPutLE16(command.data() + 4, static_cast<uint16_t>(blockSize));
    zpPutLE32(command.data() + 6, read ? PIPE_OPERATION_READ : PIPE_OPERATION_WRITE);
    zpPutLE32(command.data() + 10, 1);
    command[14] = static_cast<uint8_t>(endpoint);
    zpPutLE16(command.data() + 18, static_cast<uint16_t>(blockSize / 4));
    return Connection().ControlOut(REQ_PIPE_COMMAND, read ? 1 : 0, 0, command.size(), command.data());
}

int32_t zpCUsb3Tavrel::PipeCommand(bool read, int32_t endpoint, uint32_t count, uint32_t blockSize,
                                   uint8_t* data)
{
    if (SendPipeHeader(read, endpoint, count, blockSize) != USB_OK)
        return TransferFailed();

    uint32_t done = 0;
    int32_t pieceResult = USB_OK;
    while (done < count)
    {
        const uint32_t want = std::min(count - done, MAX_PIECE_BYTES);
        uint32_t moved = want;
        pieceResult = read ? Connection().ReadPipe(PIPE_DATA_IN, data + done, moved)
                           : Connection().WritePipe(PIPE_DATA_OUT, data + done, moved);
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

int32_t zpCUsb3Tavrel::TransferFailed()
{
    // The next transfer asks the FPGA again whether its design still has the host interface.
    ResetHostInterfaceState();
    return Failed;
}

int32_t zpCUsb3Tavrel::AbortPipe(bool read, bool timedOut)
{
    const int32_t abort = Connection().ControlOut(REQ_PIPE_ABORT, 0, read ? 1 : 0, 0, nullptr);
    ResetHostInterfaceState();
    if (!timedOut || abort != USB_OK)
        return Failed;
    Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr);
    return Timeout;
}

int32_t zpCUsb3Tavrel::WaitWriteCompletion()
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
            ResetHostInterfaceState();
            Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr);
            return Timeout;
        }
        zpPlatform::SleepMilliseconds(m_pollingInterval);
        timeLeft -= m_pollingInterval;
    }
}

// ---- registers ----

int32_t zpCUsb3Tavrel::ReadRegisters(std::vector<zpTRegisterEntry>& entries)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (entries.empty())
        return NoError;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    return TransferRegisterReads(entries) ? NoError : TransferFailed();
}

int32_t zpCUsb3Tavrel::WriteRegisters(const std::vector<zpTRegisterEntry>& entries)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (entries.empty())
        return NoError;
    if (!CheckHostInterface())
        return UnsupportedFeature;
    return TransferRegisterWrites(entries) ? NoError : TransferFailed();
}
