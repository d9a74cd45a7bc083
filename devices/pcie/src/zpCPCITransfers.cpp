// Wires, triggers and DMA pipes of the PCI Express kind.
#include "zpCPCITavrel.h"

#include "platform/event.h"

#include <algorithm>

namespace
{

// Host-interface registers (window 0).
constexpr uint32_t kDmaAbort = 0x30;
constexpr uint32_t kCommand = 0x88;
constexpr uint32_t kEndpointAddress = 0x90;
constexpr uint32_t kEndpointData = 0x98;
constexpr uint32_t kCommandUpdateWires = 2;
constexpr uint32_t kCommandCaptureTriggers = 4;
constexpr uint32_t kAbortPending = 0x1;
constexpr uint32_t kAbortRequest = 2;

// DMA control steps: reset and arm before a transfer, end after it.
constexpr uint32_t kDmaReset = 1;
constexpr uint32_t kDmaArm = 2;
constexpr uint32_t kDmaEnd = 4;
// The device always asks the driver for direction code 1; the channel armed says which way.
constexpr uint32_t kDmaDirection = 1;

constexpr uint32_t kStatusAlignment = 0x1;
constexpr uint32_t kStatusOverflow = 0x2;
constexpr uint32_t kStatusUnderflow = 0x4;

constexpr int32_t kWireInFirst = 0x00;
constexpr int32_t kWireOutFirst = 0x20;
constexpr int32_t kTriggerInFirst = 0x40;
constexpr int32_t kTriggerInLast = 0x5F;
constexpr int32_t kTriggerOutFirst = 0x60;

} // namespace

// The registers of one DMA channel: control, words moved by the last transfer, its status.
struct zpCPCITavrel::DmaChannel
{
    uint32_t control;
    uint32_t wordsMoved;
    uint32_t status;
};

namespace
{

constexpr zpCPCITavrel::DmaChannel kPipeIn{0xD0, 0xC0, 0xC8};
constexpr zpCPCITavrel::DmaChannel kPipeOut{0xD4, 0xC4, 0xCC};

} // namespace

// Every endpoint access goes through the address register: when its write fails, the data
// register still points at the endpoint before, so the word is neither written nor read there.

int32_t zpCPCITavrel::ActivateTriggerIn(int32_t endpoint, int32_t bit)
{
    if (endpoint < kTriggerInFirst || endpoint > kTriggerInLast)
        return InvalidEndpoint;
    // A shift by more than the word is undefined; scripts can ask for any number.
    if (bit < 0 || bit > 31)
        return InvalidParameter;
    if (WriteHost(kEndpointAddress, static_cast<uint32_t>(endpoint)))
        WriteHost(kEndpointData, 1u << bit);
    return NoError;
}

uint32_t zpCPCITavrel::ReadEndpoint(uint32_t endpoint)
{
    uint32_t word = 0;
    if (!WriteHost(kEndpointAddress, endpoint) || !ReadHost(kEndpointData, word))
        return 0;
    return word;
}

int32_t zpCPCITavrel::UpdateWireIns(const zpTEndpointWords& wireIns)
{
    for (size_t i = 0; i < wireIns.size(); ++i)
    {
        if (WriteHost(kEndpointAddress, static_cast<uint32_t>(kWireInFirst + i)))
            WriteHost(kEndpointData, wireIns[i]);
    }
    WriteHost(kCommand, kCommandUpdateWires);
    return NoError;
}

// Words that were not captured anew would repeat the last capture: they count as 0, as do words
// that could not be read.
int32_t zpCPCITavrel::UpdateWireOuts(zpTEndpointWords& wireOuts)
{
    const bool captured = WriteHost(kCommand, kCommandUpdateWires);
    for (size_t i = 0; i < wireOuts.size(); ++i)
    {
        const uint32_t word = ReadEndpoint(static_cast<uint32_t>(kWireOutFirst + i));
        wireOuts[i] = captured ? word : 0;
    }
    return NoError;
}

// A trigger word of an earlier capture read again would raise its triggers twice.
int32_t zpCPCITavrel::UpdateTriggerOuts(zpTEndpointWords& triggerOuts)
{
    const bool captured = WriteHost(kCommand, kCommandCaptureTriggers);
    for (size_t i = 0; i < triggerOuts.size(); ++i)
    {
        const uint32_t word = ReadEndpoint(static_cast<uint32_t>(kTriggerOutFirst + i));
        triggerOuts[i] = captured ? word : 0;
    }
    return NoError;
}

int32_t zpCPCITavrel::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    return Pipe(kPipeOut, length, data);
}

int32_t zpCPCITavrel::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    // The board only reads the buffer of a pipe-in transfer.
    return Pipe(kPipeIn, length, const_cast<uint8_t*>(data));
}

int32_t zpCPCITavrel::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data)
{
    return ReadFromPipeOut(endpoint, length, data);
}

int32_t zpCPCITavrel::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                         const uint8_t* data)
{
    return WriteToPipeIn(endpoint, length, data);
}

int32_t zpCPCITavrel::Pipe(const DmaChannel& channel, int32_t length, uint8_t* data)
{
    if (!IsOpen())
        return Failed;
    if (length % 8 != 0)
        return UnsupportedFeature;
    if (length < 1)
        return NoError;
    const uint32_t total = static_cast<uint32_t>(length);
    uint32_t moved = 0;
    bool retried = false;
    while (moved < total)
    {
        const uint32_t chunk = std::min(total - moved, DmaChunkBytes);
        uint32_t words = 0;
        if (const int32_t result = DmaChunk(channel, data + moved, chunk, words); result != NoError)
            return result;
        // A chunk that moved nothing is tried once more before the pipe gives up.
        if (words == 0)
        {
            if (retried)
                return Failed;
            retried = true;
            continue;
        }
        retried = false;
        // A board reporting more than the chunk must not move the position past the buffer.
        moved += static_cast<uint32_t>(std::min<uint64_t>(uint64_t{words} * 8, chunk));
    }
    return static_cast<int32_t>(moved);
}

int32_t zpCPCITavrel::DmaChunk(const DmaChannel& channel, uint8_t* data, uint32_t length, uint32_t& words)
{
    WriteHost(channel.control, kDmaReset);
    WriteHost(channel.control, kDmaArm);
    const zpPlatform::EventHandle done = zpPlatform::CreateManualResetEvent();
    struct EventRelease
    {
        zpPlatform::EventHandle event;
        ~EventRelease() { zpPlatform::CloseEvent(event); }
    } release{done};

    // A request the driver refused never completes: give up at once instead of waiting it out.
    if (zpPCIeDMATransfer(m_connection, data, length, kDmaDirection, done) != 0)
    {
        WriteHost(channel.control, kDmaEnd);
        return Failed;
    }
    if (zpPlatform::WaitForEvent(done, m_transferTimeout) != zpPlatform::WaitResult::Signalled)
    {
        AbortDma();
        return Timeout;
    }
    WriteHost(channel.control, kDmaEnd);
    uint32_t status = 0;
    // Registers that cannot be read mean the board is gone.
    if (!ReadHost(channel.wordsMoved, words) || !ReadHost(channel.status, status))
        return Failed;
    if (status & kStatusAlignment)
        return DataAlignmentError;
    if (status & kStatusOverflow)
        return FIFOOverflow;
    if (status & kStatusUnderflow)
        return FIFOUnderflow;
    return NoError;
}

void zpCPCITavrel::AbortDma()
{
    uint32_t pending = 0;
    if (ReadHost(kDmaAbort, pending) && (pending & kAbortPending))
        WriteHost(kDmaAbort, kAbortRequest);
}
