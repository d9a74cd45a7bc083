// Endpoint transfers of the TRX kind: wires, triggers, pipes and register batches of either FPGA.
// Every transfer first checks the link (the link FPGA's host interface and, for the user FPGA,
// the link up bit); every failed transfer resets the link state so that the next one asks the
// link FPGA again.
#include "zpCUsbTRX.h"

#include "WinUsbConnection.h"
#include "zpUsb3Wire.h"

#include <array>

using namespace zpUsb3;

// ---- wires and triggers ----

int32_t zpCUsbTRX::ReadWords(uint8_t request, uint16_t value, uint16_t space, zpTEndpointWords& words)
{
    if (!CheckLink(space))
        return UnsupportedFeature;
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    if (Connection().ControlIn(request, value, space, block.size(), block.data()) != USB_OK)
        return TransferFailed();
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
        return TransferFailed();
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
        return TransferFailed();
    return NoError;
}

// ---- pipes ----

int32_t zpCUsbTRX::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    return BytePipe(UserSpace, endpoint, length, data);
}

int32_t zpCUsbTRX::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    return WriteToPipeIn(UserSpace, endpoint, length, data);
}

int32_t zpCUsbTRX::WriteToPipeIn(uint16_t space, int32_t endpoint, int32_t length, const uint8_t* data)
{
    return BytePipe(space, endpoint, length, data);
}

int32_t zpCUsbTRX::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data)
{
    return BlockPipe(UserSpace, endpoint, blockSize, length, data);
}

int32_t zpCUsbTRX::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                      const uint8_t* data)
{
    return WriteToBlockPipeIn(UserSpace, endpoint, blockSize, length, data);
}

int32_t zpCUsbTRX::WriteToBlockPipeIn(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                                      const uint8_t* data)
{
    return BlockPipe(space, endpoint, blockSize, length, data);
}

bool zpCUsbTRX::CheckTransferAccess(uint16_t space)
{
    return CheckLink(space);
}

void zpCUsbTRX::PutPipeCommandTail(uint8_t* command, uint32_t count, uint32_t blockSize) const
{
    // The TRX layout: the block size / 4 sits at offset 16, and the length is repeated at 18.
    zpPutLE16(command + 16, static_cast<uint16_t>(blockSize / 4));
    zpPutLE32(command + 18, count);
}

// ---- registers ----

int32_t zpCUsbTRX::ReadRegisters(std::vector<zpTRegisterEntry>& entries)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!CheckLink(UserSpace))
        return UnsupportedFeature;
    return TransferRegisterReads(entries) ? NoError : TransferFailed();
}

int32_t zpCUsbTRX::WriteRegisters(const std::vector<zpTRegisterEntry>& entries)
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (!CheckLink(UserSpace))
        return UnsupportedFeature;
    return TransferRegisterWrites(entries) ? NoError : TransferFailed();
}
