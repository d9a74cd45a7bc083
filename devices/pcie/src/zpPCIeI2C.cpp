// The I2C engine of the PCI Express bridge, through which the board EEPROM is read and written.
// Every wait polls a bridge register on the platform clock and ends after a bounded time, so a
// stuck engine cannot hold the device lock for long.
#include "zpPCIeDriver.h"

#include "platform/clock.h"

#include <algorithm>

namespace
{

constexpr uint32_t kBridgeControl = 0x804;
constexpr uint32_t kI2CEnable = 0x10000;
constexpr uint32_t kI2CControl = 0x900;
constexpr uint32_t kI2CBusy = 0x904;
constexpr uint32_t kI2CCommand = 0x908;
constexpr uint32_t kI2CData = 0x90C;
constexpr uint32_t kI2CStatus = 0x910;
constexpr uint32_t kI2CReadCount = 0x914;
constexpr uint32_t kBusyBit = 0x100;
constexpr uint32_t kDoneBit = 0x01;
constexpr uint32_t kNackOrTimeout = 0x0C;
constexpr uint32_t kReadMode = 0x01;
constexpr uint32_t kMaxRead = 8;
constexpr uint32_t kMaxWriteData = 7;
constexpr uint32_t kPageSize = 8;

// An 8-byte transfer at 100 kHz takes under a millisecond; the EEPROM's write cycle about 5 ms.
constexpr uint32_t kReadPollMs = 1;
constexpr uint32_t kReadWaitMs = 100;
constexpr uint32_t kWritePollMs = 10;
constexpr uint32_t kWriteWaitMs = 1000;

enum class Wait
{
    Done,
    Refused, // no acknowledge, or the engine's own time-out
    Exhausted,
};

uint32_t ReadBridge(zpTPCIeHandle& connection, uint32_t offset, bool* ok = nullptr)
{
    uint32_t value = 0;
    const bool read = zpPCIeReadMemory32(connection, ZP_PCIE_WINDOW_BRIDGE, offset, value) == 0;
    if (ok)
        *ok = read;
    return value;
}

bool WriteBridge(zpTPCIeHandle& connection, uint32_t offset, uint32_t value)
{
    return zpPCIeWriteMemory32(connection, ZP_PCIE_WINDOW_BRIDGE, offset, value) == 0;
}

void EnableEngine(zpTPCIeHandle& connection)
{
    const uint32_t control = ReadBridge(connection, kBridgeControl);
    if ((control & kI2CEnable) == 0)
        WriteBridge(connection, kBridgeControl, control | kI2CEnable);
}

// Polls `offset` until `done` holds for its value, sleeping `pollMs` after each read that is not
// done (`sleepAfterDone`: after every read), for at most `waitMs`. A read that fails ends the wait.
template <typename Done, typename Refused>
Wait Poll(zpTPCIeHandle& connection, uint32_t offset, uint32_t pollMs, uint32_t waitMs, bool sleepAfterDone,
          Done done, Refused refused, uint32_t& value)
{
    const uint64_t deadline = zpPlatform::NowMilliseconds() + waitMs;
    for (;;)
    {
        bool ok = false;
        value = ReadBridge(connection, offset, &ok);
        if (!ok)
            return Wait::Exhausted;
        if (done(value))
        {
            if (sleepAfterDone)
                zpPlatform::SleepMilliseconds(pollMs);
            return Wait::Done;
        }
        if (refused(value))
            return Wait::Refused;
        if (zpPlatform::NowMilliseconds() >= deadline)
            return Wait::Exhausted;
        zpPlatform::SleepMilliseconds(pollMs);
    }
}

void WaitIdle(zpTPCIeHandle& connection)
{
    uint32_t value = 0;
    Poll(
        connection, kI2CBusy, kReadPollMs, kReadWaitMs, false, [](uint32_t v) { return (v & kBusyBit) == 0; },
        [](uint32_t) { return false; }, value);
}

Wait WaitTransfer(zpTPCIeHandle& connection, uint32_t pollMs, uint32_t waitMs, bool sleepAfterDone)
{
    uint32_t status = 0;
    const Wait wait = Poll(
        connection, kI2CStatus, pollMs, waitMs, sleepAfterDone,
        [](uint32_t v) { return (v & kDoneBit) != 0; }, [](uint32_t v) { return (v & kNackOrTimeout) != 0; },
        status);
    if (wait == Wait::Refused)
        zpPCIeLog("NACK detected or TIMEOUT, IRT_STATUS = 0x%x!!\n", status);
    else if (wait == Wait::Exhausted)
        zpPCIeLog("ERROR!! - I2C_MAX_RETRY reached\n");
    return wait;
}

void StartEngine(zpTPCIeHandle& connection, uint32_t controlWord)
{
    WriteBridge(connection, kI2CControl, controlWord);
    ReadBridge(connection, kI2CControl);
}

} // namespace

uint32_t zpPCIeI2CRead(zpTPCIeHandle& connection, uint8_t* destination, uint8_t device, uint8_t offset,
                       uint32_t count)
{
    if (!zpPCIeIsAlive(connection))
        return 0;
    const uint32_t address = device & 0x7F;
    EnableEngine(connection);
    StartEngine(connection, zpPCIeI2CControlWord(connection));
    zpPlatform::SleepMilliseconds(1);
    WaitIdle(connection);

    // Set the chip's address pointer with a write of the offset alone.
    ReadBridge(connection, kI2CStatus);
    WriteBridge(connection, kI2CData, offset);
    WriteBridge(connection, kI2CCommand, address);
    if (WaitTransfer(connection, kReadPollMs, kReadWaitMs, false) != Wait::Done)
        return 0;

    WriteBridge(connection, kI2CControl, zpPCIeI2CControlWord(connection) | kReadMode);
    uint32_t stored = 0;
    while (stored < count)
    {
        const uint32_t n = std::min(count - stored, kMaxRead);
        WriteBridge(connection, kI2CReadCount, n);
        WriteBridge(connection, kI2CCommand, address);
        if (WaitTransfer(connection, kReadPollMs, kReadWaitMs, false) != Wait::Done)
            break;
        // A byte that could not be taken ends the read: the count never claims it.
        for (uint32_t i = 0; i < n; ++i)
        {
            bool ok = false;
            const uint32_t byte = ReadBridge(connection, kI2CData, &ok);
            if (!ok)
                return stored;
            destination[stored++] = static_cast<uint8_t>(byte & 0xFF);
        }
    }
    return stored;
}

uint32_t zpPCIeI2CWrite(zpTPCIeHandle& connection, const uint8_t* source, uint8_t device, uint8_t offset,
                        uint32_t count)
{
    if (!zpPCIeIsAlive(connection))
        return 0;
    const uint32_t address = device & 0x7F;
    EnableEngine(connection);
    ReadBridge(connection, kI2CStatus);
    ReadBridge(connection, kI2CBusy);
    StartEngine(connection, zpPCIeI2CControlWord(connection));
    WaitIdle(connection);

    uint32_t written = 0;
    while (written < count)
    {
        // One transaction: the offset, then data up to the end of the EEPROM's 8-byte page. A byte
        // that did not reach the queue ends the write, so the count never claims it.
        bool queued = WriteBridge(connection, kI2CData, offset);
        uint32_t taken = 0;
        do
        {
            queued = queued && WriteBridge(connection, kI2CData, source[written + taken]);
            ++taken;
            ++offset;
        } while (taken < kMaxWriteData && written + taken < count && offset % kPageSize != 0);
        if (!queued || !WriteBridge(connection, kI2CCommand, address) ||
            WaitTransfer(connection, kWritePollMs, kWriteWaitMs, true) != Wait::Done)
            break;
        written += taken;
    }
    return written;
}
