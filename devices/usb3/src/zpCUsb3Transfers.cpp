// Endpoint transfers of the USB 3.0 kind: wires, triggers, pipes and register batches. Every
// transfer is guarded by the host-interface check; every failed transfer resets the
// host-interface state so that the next one asks the FPGA again.
#include "zpCUsb3Tavrel.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpUsb3Wire.h"

#include <array>

using namespace zpUsb3;

// ---- wires and triggers ----

int32_t zpCUsb3Tavrel::UpdateWireIns(const zpTEndpointWords& wireIns)
{
    if (!CheckHostInterface())
        return UnsupportedFeature;
    // Every word goes out in one block, so the caller must pass the complete set, not just the
    // wires that changed.
    std::array<uint8_t, WORD_BLOCK_SIZE> block{};
    PutWords(block.data(), wireIns);
    if (Connection().ControlOut(REQ_WIRE_INS, 0, 0, block.size(), block.data()) != USB_OK)
        return TransferFailed();
    return NoError;
}

// Shared by the wire and trigger reads, which differ only in request and value. words is filled
// only after a successful transfer; on an error the caller keeps its old contents.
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
    // The endpoint is tested before any traffic, so a wrong one gives InvalidEndpoint even on a
    // closed device. The bit is passed on unchecked.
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
    // The constness of data picks the BytePipe overload: a plain pointer reads, a const one
    // writes. On success the result is the number of bytes moved, not NoError. The same holds for
    // the three methods below.
    return BytePipe(0, endpoint, length, data);
}

int32_t zpCUsb3Tavrel::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    return BytePipe(0, endpoint, length, data);
}

int32_t zpCUsb3Tavrel::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length,
                                            uint8_t* data)
{
    return BlockPipe(0, endpoint, blockSize, length, data);
}

int32_t zpCUsb3Tavrel::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                          const uint8_t* data)
{
    return BlockPipe(0, endpoint, blockSize, length, data);
}

bool zpCUsb3Tavrel::CheckTransferAccess(uint16_t)
{
    return CheckHostInterface();
}

void zpCUsb3Tavrel::PutPipeCommandTail(uint8_t* command, uint32_t, uint32_t blockSize) const
{
    // The block size in 32-bit words: 1024 bytes become 256. Nothing is lost in the division, as
    // the pipe checks admit only multiples of 16.
    zpPutLE16(command + 18, static_cast<uint16_t>(blockSize / 4));
}

int32_t zpCUsb3Tavrel::TransferFailed()
{
    // The next transfer asks the FPGA again whether its design still has the host interface.
    ResetHostInterfaceState();
    return Failed;
}

// ---- registers ----

int32_t zpCUsb3Tavrel::ReadRegisters(std::vector<zpTRegisterEntry>& entries)
{
    // The order of the tests shapes the result: a closed device is reported even for an empty
    // list, while an empty list on an open device succeeds without asking the FPGA for its host
    // interface.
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
    // A failure may come after some batches were written, so the caller cannot assume that the
    // registers are unchanged.
    return TransferRegisterWrites(entries) ? NoError : TransferFailed();
}
