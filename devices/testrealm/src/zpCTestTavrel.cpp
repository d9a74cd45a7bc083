/*
 * Simulates one device without hardware. Configuration and profile writes can be slowed through
 * environment variables, pipe reads produce a letter pattern, and pipe writes only report a count.
 * The serial and the configured flag belong to each object, while settings, reset profiles and
 * temperature come from the store that all devices share. Failures are returned as error codes,
 * and the pipe operations return either such a code or the number of bytes moved.
 */
#include "zpCTestTavrel.h"

#include "zpCTestDeviceSettingsImpl.h"
#include "zpCTestDeviceStore.h"
#include "zpCvTavrel.h"
#include "zpLog.h"
#include "zpTestEnvironment.h"

#include "platform/clock.h"

#include <optional>

namespace
{

// Endpoints whose transfers move only half of what was asked, to simulate short transfers.
constexpr int32_t kShortPipeIn = 0x9F;
constexpr int32_t kShortPipeOut = 0xBF;
constexpr int32_t kPipeBlockSize = 2;
constexpr int kPipeLetters = 25; // A to Y

// A delay in milliseconds taken from the environment.
struct DelayVariable
{
    bool set = false;
    bool usable = true;
    uint32_t milliseconds = 0;
};

// A value that cannot be used writes a warning line and makes the operation fail with an error
// code rather than an exception, since no device operation throws.
DelayVariable ReadDelayVariable(const char* name)
{
    const std::optional<zpTParsedNumber> delay = ReadNumberVariable(name);
    if (!delay)
        return {};
    switch (delay->status)
    {
    case zpENumberParse::Ok:
        // Negative delays become 0 before the cast; otherwise -1 would turn into a wait of about
        // 49 days. The variable still counts as set, so progress is reported even with a zero
        // delay.
        return {true, true, delay->value > 0 ? static_cast<uint32_t>(delay->value) : 0u};
    case zpENumberParse::OutOfRange:
        LogMessage(ZP_LOG_WARNING, "%s is out of range; expected milliseconds as a decimal number", name);
        break;
    case zpENumberParse::NotANumber:
        LogMessage(ZP_LOG_WARNING, "%s is not a number; expected milliseconds as a decimal number", name);
        break;
    }
    return {true, false, 0};
}

void Report(zpCTavrelTypes::ProgressCallback progress, void* context, int32_t current)
{
    progress(100, current, context);
}

// The order of the checks decides which error wins when several apply. The block size must be
// known to be positive before it divides the length. A length of zero or a negative multiple, such
// as -16 with blocks of 16, passes here, and the callers answer it with 0.
int32_t CheckPipeTransfer(int32_t endpoint, int32_t first, int32_t last, int32_t blockSize, int32_t length)
{
    if (endpoint < first || endpoint > last)
        return zpCTavrelTypes::InvalidEndpoint;
    if (blockSize <= 0 || blockSize % 2 != 0)
        return zpCTavrelTypes::InvalidBlockSize;
    if (length % blockSize != 0)
        return zpCTavrelTypes::UnsupportedFeature;
    return zpCTavrelTypes::NoError;
}

} // namespace

zpCTestTavrel::zpCTestTavrel(std::string serial) : m_serial(std::move(serial)) {}

int32_t zpCTestTavrel::ConfigureFPGA(const uint8_t* data, uint32_t length, ProgressCallback progress,
                                     void* context)
{
    // Without a callback the delay variable is not even read, so a malformed value cannot fail the
    // call.
    if (progress)
    {
        const DelayVariable delay = ReadDelayVariable("zpTR_CONFIGURE_DELAY");
        // Returning here leaves the device unconfigured and reports no progress.
        if (!delay.usable)
            return InvalidParameter;
        if (delay.set)
        {
            Report(progress, context, 10);
            zpPlatform::SleepMilliseconds(delay.milliseconds);
            Report(progress, context, 30);
            zpPlatform::SleepMilliseconds(delay.milliseconds);
            Report(progress, context, 60);
            // Four delays are slept in all, so 250 ms makes 1000 ms. Doubling cannot overflow, as
            // the delay comes from a non-negative int32_t.
            zpPlatform::SleepMilliseconds(2 * delay.milliseconds);
            Report(progress, context, 99);
        }
    }
    m_configured = true;
    return NoError;
}

int32_t zpCTestTavrel::GetDeviceInfo(zpTDeviceInfo& info)
{
    zpCvTavrel::InitDeviceInfo(info);
    zpCopyText(info.deviceID, "Test device ID");
    // Ten characters at most are shown; a shorter serial is taken whole, since substr stops at the
    // end of the string.
    zpCopyText(info.serialNumber, m_serial.substr(0, 10));
    zpCopyText(info.productName, "Test product");
    // The simulated design always holds the host interface, configured or not.
    info.isTavrelEnabled = true;
    info.hasResetProfiles = true;
    return NoError;
}

std::unique_ptr<zpCDeviceSettingsImpl> zpCTestTavrel::GetDeviceSettings()
{
    return std::make_unique<zpCTestDeviceSettingsImpl>();
}

int32_t zpCTestTavrel::GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile& profile)
{
    return zpCTestDeviceStore::Instance().GetResetProfile(method, profile) ? NoError : InvalidParameter;
}

int32_t zpCTestTavrel::SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile& profile)
{
    // The method is checked before the delay is read, so a bad method fails at once, without a
    // wait or a warning. It also means the store will accept the profile below.
    if (method != ZP_FPGACONFIGURATIONMETHOD_NVRAM && method != ZP_FPGACONFIGURATIONMETHOD_JTAG)
        return InvalidParameter;
    const DelayVariable delay = ReadDelayVariable("zpTR_RESET_PROFILE_DELAY");
    if (!delay.usable)
        return InvalidParameter;
    zpPlatform::SleepMilliseconds(delay.milliseconds);
    zpCTestDeviceStore::Instance().SetResetProfile(method, profile);
    return NoError;
}

int32_t zpCTestTavrel::GetDeviceSensors(zpCDeviceSensors& sensors)
{
    // Reading the sensor moves the shared temperature, so a reading on one device also changes
    // what the next device sees.
    const double temperature = zpCTestDeviceStore::Instance().StepTemperature();
    zpCvTavrel::AddSensor(sensors, "FPGA Temp", "FPGA Die Temperature", zpDEVICESENSOR_TEMPERATURE, -256.0,
                          255.0, 0.0625, temperature);
    return NoError;
}

int32_t zpCTestTavrel::SetDeviceID(const std::string& deviceID)
{
    // Changes this object only: the new text shows up as the serial number in GetDeviceInfo, and
    // the realm's list of serials stays as it was.
    m_serial = deviceID;
    return NoError;
}

int32_t zpCTestTavrel::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length,
                                            uint8_t* data)
{
    const int32_t check = CheckPipeTransfer(endpoint, PipeOutFirst, PipeOutLast, blockSize, length);
    if (check != NoError)
        return check;
    if (length < 1)
        return 0;
    // The short endpoint fills the first half and leaves the rest of the buffer untouched: 64
    // bytes asked, 32 written.
    const int32_t moved = endpoint == kShortPipeOut ? length / 2 : length;
    // The pattern restarts after Y, so byte 24 is Y and byte 25 is A again.
    for (int32_t i = 0; i < moved; ++i)
        data[i] = static_cast<uint8_t>('A' + i % kPipeLetters);
    return moved;
}

int32_t zpCTestTavrel::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    // Plain transfers are block transfers with blocks of two, so an odd length is refused.
    return ReadFromBlockPipeOut(endpoint, kPipeBlockSize, length, data);
}

int32_t zpCTestTavrel::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                          const uint8_t* data)
{
    const int32_t check = CheckPipeTransfer(endpoint, PipeInFirst, PipeInLast, blockSize, length);
    if (check != NoError)
        return check;
    if (length < 1)
        return 0;
    // The data is not looked at; only the count depends on the endpoint.
    return endpoint == kShortPipeIn ? length / 2 : length;
}

int32_t zpCTestTavrel::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    return WriteToBlockPipeIn(endpoint, kPipeBlockSize, length, data);
}
