// FPGA configuration of the USB 2.0 kind: the bitstream from its synchronisation pattern on,
// doubled for 16-bit configuration ports that do not take the data directly.
#include "zpCUsbTavrel.h"

#include "WinUsbConnection.h"
#include "platform/clock.h"
#include "zpUsb2Wire.h"

#include <algorithm>
#include <vector>

using namespace zpUsb2;

namespace
{

// Loads a design into the FPGA, or clears it, with one control request and the PIPE_OUT pipe. Both
// public operations keep the same order: check that the board is open, restart the port with
// StartConfiguration, stream bytes, then poll with WaitConfigurationStatus until the status byte
// is no longer zero. They differ in the bytes they send and in the final status they accept.
// Starting drops the cached host-interface answer and success does not restore it, so a later
// check such as IsTavrelEnabled has to.
constexpr uint32_t kSyncSearchLimit = 1000; // the pattern must start below this position
constexpr uint32_t kPieceBytes = 32768;
constexpr uint32_t kClearBytes = 1024;
constexpr uint32_t kBeforeStartMs = 10;
constexpr uint32_t kAfterStartMs = 3;
constexpr uint32_t kPollMs = 1;
constexpr uint32_t kAfterDoneMs = 6;
constexpr uint8_t kStatusConfigured = 1;
constexpr uint8_t kStatusCleared = 2;

// The first position below the limit where four 0xFF bytes follow each other, inside the data.
bool FindSyncPattern(const uint8_t* data, uint32_t length, uint32_t& position)
{
    // The length test comes before the unsigned subtraction, which would wrap for fewer than four
    // bytes. With length 6 the last start tried is 2, so p + 3 reads index 5, the last byte.
    for (uint32_t p = 0; p < kSyncSearchLimit && length >= 4 && p <= length - 4; ++p)
    {
        if (data[p] == 0xFF && data[p + 1] == 0xFF && data[p + 2] == 0xFF && data[p + 3] == 0xFF)
        {
            position = p;
            return true;
        }
    }
    return false;
}

} // namespace

int32_t zpCUsbTavrel::StartConfiguration()
{
    // A new design: nothing is known about its host interface until it is checked.
    m_hostInterfaceMatched = false;
    // Cleared before the request goes out, so both flags stay false even if this or a later step
    // fails.
    m_deviceInfo.isTavrelEnabled = false;
    zpPlatform::SleepMilliseconds(kBeforeStartMs);
    if (m_connection->ControlOut(REQ_CONFIGURE, 0, 0, 0, nullptr) != USB_OK)
        return CommunicationError;
    zpPlatform::SleepMilliseconds(kAfterStartMs);
    return NoError;
}

int32_t zpCUsbTavrel::WaitConfigurationStatus(uint8_t& status)
{
    // Bounded, so that a board stuck in configuration does not hold the device lock for ever.
    const uint64_t deadline = zpPlatform::NowMilliseconds() + StatusPollLimitMs;
    // The deadline is tested only after a zero status has been read, so at least one read happens
    // and a late answer still counts.
    while (true)
    {
        zpPlatform::SleepMilliseconds(kPollMs);
        status = 0;
        if (m_connection->ControlIn(REQ_CONFIGURE, 0, 0, 1, &status) != USB_OK)
            return CommunicationError;
        if (status != 0)
            return NoError;
        if (zpPlatform::NowMilliseconds() >= deadline)
            return Timeout;
    }
}

int32_t zpCUsbTavrel::ClearFPGAConfiguration()
{
    if (!IsOpen())
        return DeviceNotOpen;
    if (const int32_t started = StartConfiguration(); started != NoError)
        return started;
    const std::vector<uint8_t> zeros(kClearBytes, 0);
    // Passed in as the requested count and compared afterwards: a short transfer is an error even
    // when the call reports USB_OK.
    uint32_t moved = kClearBytes;
    if (m_connection->WritePipe(PIPE_OUT, zeros.data(), moved) != USB_OK || moved != kClearBytes)
        return TransferError;
    uint8_t status = 0;
    if (const int32_t waited = WaitConfigurationStatus(status); waited != NoError)
        return waited;
    if (status != kStatusCleared)
        return Failed;
    zpPlatform::SleepMilliseconds(kAfterDoneMs);
    return NoError;
}

int32_t zpCUsbTavrel::ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                                    void* context)
{
    if (!IsOpen())
        return DeviceNotOpen;
    uint32_t start = 0;
    // Refused before StartConfiguration, so unusable data leaves the present design and the cached
    // flags untouched.
    if (data == nullptr || !FindSyncPattern(data, length, start))
        return InvalidBitstream;
    if (const int32_t started = StartConfiguration(); started != NoError)
        return started;

    const bool doubled = m_deviceInfo.pipeWidth == 16 && !m_productInfo.directConfigurationData;
    if (doubled)
        m_scratch.resize(2 * kPieceBytes);
    // Bytes ahead of the pattern are not sent. With length 100000 and start 100, total is 99900:
    // three full pieces and a last one of 1596.
    const uint32_t total = length - start;
    uint32_t sent = 0;
    while (sent < total)
    {
        const uint32_t piece = std::min(kPieceBytes, total - sent);
        const uint8_t* in = data + start + sent;
        const uint8_t* out = in;
        uint32_t wire = piece;
        if (doubled)
        {
            // Each data byte is followed by a zero, so AA 99 goes out as AA 00 99 00 and a full
            // piece takes 65536 bytes.
            for (uint32_t i = 0; i < piece; ++i)
            {
                m_scratch[2 * i] = in[i];
                m_scratch[2 * i + 1] = 0;
            }
            out = m_scratch.data();
            wire = 2 * piece;
        }
        uint32_t moved = wire;
        if (m_connection->WritePipe(PIPE_OUT, out, moved) != USB_OK || moved != wire)
            return TransferError;
        // Counts source bytes, not doubled ones, so progress ends at exactly total on either port
        // width.
        sent += piece;
        if (progress)
            progress(static_cast<int32_t>(total), static_cast<int32_t>(sent), context);
    }

    uint8_t status = 0;
    if (const int32_t waited = WaitConfigurationStatus(status); waited != NoError)
        return waited;
    if (status != kStatusConfigured)
        return DoneNotHigh;
    zpPlatform::SleepMilliseconds(kAfterDoneMs);
    return NoError;
}
