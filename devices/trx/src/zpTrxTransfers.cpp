// Endpoint transfers of the TRX kind: wires, triggers, pipes and register batches of either FPGA.
// Every transfer first checks the link (the link FPGA's host interface and, for the user FPGA,
// the link up bit); every failed transfer resets the link state so that the next one asks the
// link FPGA again.
#include "zpCUsbTRX.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpUsb3Wire.h"

#include <algorithm>
#include <array>

using namespace zpUsb3;

// ---- wires and triggers ----

int32_t zpCUsbTRX::ReadWords(uint8_t request, uint16_t value, uint16_t space, zpTEndpointWords& words)
{
    if (!CheckLink(space))
        return UnsupportedFeature;
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    if (Connection().ControlIn(request, value, space, block.size(), block.data()) != USB_OK)
        return LinkTransferFailed();
    GetWords(block.data(), words);
    return NoError;
}

int32_t zpCUsbTRX::WriteWireIns(uint16_t space, const zpTEndpointWords& wireIns)
{
    if (!CheckLink(space))
        return UnsupportedFeature;
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    PutWords(block.data(), wireIns);
    if (Connection().ControlOut(REQ_WIRE_INS, 0, space, block.size(), block.data()) != USB_OK)
        return LinkTransferFailed();
    return NoError;
}

int32_t zpCUsbTRX::UpdateWireIns(const zpTEndpointWords& wireIns)
{
    return WriteWireIns(UserSpace, wireIns);
}

int32_t zpCUsbTRX::UpdateWireOuts(zpTEndpointWords& wireOuts)
{
    return ReadWords(REQ_WIRE_OUTS, 0, UserSpace, wireOuts);
}

int32_t zpCUsbTRX::UpdateTriggerOuts(zpTEndpointWords& triggerOuts)
{
    return ReadWords(REQ_TRIGGER_OUTS, 0, UserSpace, triggerOuts);
}

int32_t zpCUsbTRX::ReadBackSpace(uint16_t space, zpTEndpointWords& wireIns)
{
    // Called after an attach and after each configuration: always ask the link FPGA again.
    LinkReset();
    return ReadWords(REQ_WIRE_INS, 1, space, wireIns);
}

int32_t zpCUsbTRX::ReadBackWireIns(zpTEndpointWords& wireIns)
{
    if (const int32_t link = ReadBackSpace(LinkSpace, m_linkShadowWireIns); link != NoError)
        return link;
    return ReadBackSpace(UserSpace, wireIns);
}

int32_t zpCUsbTRX::ActivateTriggerIn(int32_t endpoint, int32_t bit)
{
    return ActivateTriggerIn(UserSpace, endpoint, bit);
}

int32_t zpCUsbTRX::ActivateTriggerIn(uint16_t space, int32_t endpoint, int32_t bit)
{
    if (!InRange(endpoint, TriggerInFirst, TriggerInLast))
        return InvalidEndpoint;
    if (!CheckLink(space))
        return UnsupportedFeature;
    if (Connection().ControlOut(REQ_TRIGGER_IN, static_cast<uint16_t>(bit),
                                static_cast<uint16_t>(space + endpoint), 0, nullptr) != USB_OK)
        return LinkTransferFailed();
    return NoError;
}

// ---- pipes ----

int32_t zpCUsbTRX::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    return BytePipe(true, UserSpace, endpoint, length, data);
}

int32_t zpCUsbTRX::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    return WriteToPipeIn(UserSpace, endpoint, length, data);
}

int32_t zpCUsbTRX::WriteToPipeIn(uint16_t space, int32_t endpoint, int32_t length, const uint8_t* data)
{
    // The write path never modifies the buffer; the shared routine takes it as writable.
    return BytePipe(false, space, endpoint, length, const_cast<uint8_t*>(data));
}

int32_t zpCUsbTRX::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data)
{
    return BlockPipe(true, UserSpace, endpoint, blockSize, length, data);
}

int32_t zpCUsbTRX::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                      const uint8_t* data)
{
    return WriteToBlockPipeIn(UserSpace, endpoint, blockSize, length, data);
}

int32_t zpCUsbTRX::WriteToBlockPipeIn(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                                      const uint8_t* data)
{
    return BlockPipe(false, space, endpoint, blockSize, length, const_cast<uint8_t*>(data));
}

int32_t zpCUsbTRX::BytePipe(bool read, uint16_t space, int32_t endpoint, int32_t length, uint8_t* data)
{
    m_lastTransferLength = 0;
    if (read ? !InRange(endpoint, PipeOutFirst, PipeOutLast) : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
    if (length % 16 != 0)
        return UnsupportedFeature;
    if (length <= 0)
        return 0;
    if (!CheckLink(space))
        return UnsupportedFeature;
    return PipeTransfer(read, space, endpoint, 0, length, data);
}

int32_t zpCUsbTRX::BlockPipe(bool read, uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                             uint8_t* data)
{
    m_lastTransferLength = 0;
    if (read ? !InRange(endpoint, PipeOutFirst, PipeOutLast) : !InRange(endpoint, PipeInFirst, PipeInLast))
        return InvalidEndpoint;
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
    if (!CheckLink(space))
        return UnsupportedFeature;
    return PipeTransfer(read, space, endpoint, blockSize, length, data);
}

int32_t zpCUsbTRX::PipeTransfer(bool read, uint16_t space, int32_t endpoint, int32_t blockSize,
                                int32_t length, uint8_t* data)
{
    const uint32_t packet = PacketSize();
    if (packet == 0)
        return UnsupportedFeature; // no bus speed, no packet size to split by
    uint32_t remaining = static_cast<uint32_t>(length);
    while (remaining > 0)
    {
        const uint32_t block = blockSize > 0 ? static_cast<uint32_t>(blockSize) : std::min(packet, remaining);
        const uint32_t count = std::min(remaining, MAX_COMMAND_BYTES) / block * block;
        const int32_t result = PipeChunk(read, space, endpoint, count, block, data + m_lastTransferLength);
        if (result != NoError)
            return result;
        m_lastTransferLength += count;
        remaining -= count;
    }
    return static_cast<int32_t>(m_lastTransferLength);
}

int32_t zpCUsbTRX::PipeChunk(bool read, uint16_t space, int32_t endpoint, uint32_t count, uint32_t blockSize,
                             uint8_t* data)
{
    // The TRX layout: the block size / 4 sits at offset 16, and the length is repeated at 18.
    std::array<uint8_t, PIPE_COMMAND_SIZE> command{};
    zpPutLE32(command.data(), count);
    zpPutLE16(command.data() + 4, static_cast<uint16_t>(blockSize));
    zpPutLE32(command.data() + 6, read ? PIPE_OPERATION_READ : PIPE_OPERATION_WRITE);
    zpPutLE32(command.data() + 10, 1);
    command[14] = static_cast<uint8_t>(endpoint);
    zpPutLE16(command.data() + 16, static_cast<uint16_t>(blockSize / 4));
    zpPutLE32(command.data() + 18, count);
    if (Connection().ControlOut(REQ_PIPE_COMMAND, read ? 1 : 0, space, command.size(), command.data()) !=
        USB_OK)
        return LinkTransferFailed();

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

int32_t zpCUsbTRX::AbortPipe(bool read, bool timedOut)
{
    const int32_t abort = Connection().ControlOut(REQ_PIPE_ABORT, 0, read ? 1 : 0, 0, nullptr);
    LinkReset();
    if (!timedOut || abort != USB_OK)
        return Failed;
    Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr);
    return Timeout;
}

int32_t zpCUsbTRX::WaitWriteCompletion()
{
    std::array<uint8_t, PIPE_COMMAND_SIZE> status{};
    int64_t budget = m_transferTimeout;
    while (true)
    {
        if (Connection().ControlIn(REQ_PIPE_STATUS, 0, 0, status.size(), status.data()) != USB_OK)
            return LinkTransferFailed();
        if (status[8] == PIPE_WRITE_TAKEN)
            return NoError;
        zpPlatform::SleepMilliseconds(m_pollingInterval);
        budget -= m_pollingInterval;
        if (budget < 0)
        {
            Connection().ControlOut(REQ_INTERFACE, 0, 0, 0, nullptr);
            return Timeout;
        }
    }
}

// ---- registers ----

int32_t zpCUsbTRX::ReadRegisters(std::vector<zpTRegisterEntry>& entries)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!CheckLink(UserSpace))
        return UnsupportedFeature;
    return TransferRegisterReads(entries) ? NoError : LinkTransferFailed();
}

int32_t zpCUsbTRX::WriteRegisters(const std::vector<zpTRegisterEntry>& entries)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!CheckLink(UserSpace))
        return UnsupportedFeature;
    return TransferRegisterWrites(entries) ? NoError : LinkTransferFailed();
}
