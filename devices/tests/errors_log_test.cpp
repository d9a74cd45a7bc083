// Error code names and messages, the diagnostic log and the system error text.

#include "../src/zpLogInternal.h"
#include "zpCTavrel.h"
#include "zpLog.h"

#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A null message marks a code that has no message text; the name is filled in for every row, since
// unlisted codes get a generated one.
struct ErrorCase
{
    int32_t code;
    const char* name;
    const char* message;
};

// The codes from 0 down to -21 have a message. The last four rows probe the edges: -22 is the
// first value past the list, and the two 32-bit limits show that the number is printed in full.
// Negative strangers become "Unknown error (n)", positive ones "Not an error (n)"; 0 shares that
// wording but has a message.
const ErrorCase kErrors[] = {
    {0, "Not an error (0)", "Operation completed successfully"},
    {-1, "Failed", "Operation failed without any additional information"},
    {-2, "Timeout", "Transfer timed out"},
    {-3, "DoneNotHigh", "Configuration failure due to DONE not high"},
    {-4, "TransferError", "Transfer error"},
    {-5, "CommunicationError", "Communication error"},
    {-6, "InvalidBitstream", "Configuration bitstream is invalid"},
    {-7, "FileError", "File couldn't be opened"},
    {-8, "DeviceNotOpen", "Device is not open or no longer available"},
    {-9, "InvalidEndpoint", "Invalid endpoint outside of valid range"},
    {-10, "InvalidBlockSize", "Invalid block size"},
    {-11, "I2CRestrictedAddress", "Restricted I2C address"},
    {-12, "I2CBitError", "I2C bit error"},
    {-13, "I2CNack", "I2C NACK received"},
    {-14, "I2CUnknownStatus", "Unknown I2C status"},
    {-15, "UnsupportedFeature", "Requested operation not supported by the device"},
    {-16, "FIFOUnderflow", "PCI Express device transfer FIFO underflow"},
    {-17, "FIFOOverflow", "PCI Express device transfer FIFO overflow"},
    {-18, "DataAlignmentError", "PCI Express device transfer alignment error"},
    {-19, "InvalidResetProfile", "Reset profile is invalid"},
    {-20, "InvalidParameter", "Invalid parameter value"},
    {-21, "TRXLinkError", "TRX link error"},
    {-22, "Unknown error (-22)", nullptr},
    {INT32_MIN, "Unknown error (-2147483648)", nullptr},
    {5, "Not an error (5)", nullptr},
    {INT32_MAX, "Not an error (2147483647)", nullptr},
};

TEST(ErrorCodeTest, EveryCodeHasItsNameAndMessage)
{
    for (const ErrorCase& c : kErrors)
    {
        EXPECT_EQ(zpCTavrel::GetErrorString(c.code), c.name) << c.code;
        const char* message = zpGetErrorMessage(c.code);
        // Null is compared as a pointer, so an empty string would not pass for a missing message.
        if (c.message == nullptr)
        {
            EXPECT_EQ(message, nullptr) << c.code;
        }
        else
        {
            EXPECT_STREQ(message, c.message) << c.code;
        }
    }
}

// The table above uses plain numbers and would not notice a renumbered enumerator. These checks
// tie the two together, for example DeviceNotOpen to the row for -8.
TEST(ErrorCodeTest, EnumeratorsHaveTheirFixedValues)
{
    EXPECT_EQ(zpCTavrel::NoError, 0);
    EXPECT_EQ(zpCTavrel::DeviceNotOpen, -8);
    EXPECT_EQ(zpCTavrel::InvalidEndpoint, -9);
    EXPECT_EQ(zpCTavrel::UnsupportedFeature, -15);
    EXPECT_EQ(zpCTavrel::InvalidParameter, -20);
    EXPECT_EQ(zpCTavrel::TRXLinkError, -21);
}

// Sets or clears an environment variable for the lifetime of a scope and makes the log read
// its threshold again, as a fresh process would.
class ScopedLogLevel
{
public:
    // A null value unsets the variable, which is a different case from setting it to some text.
    explicit ScopedLogLevel(const char* value)
    {
        // The old value is copied into a string because the pointer from getenv may not survive
        // the setenv or unsetenv below.
        if (const char* old = std::getenv("zpTR_LOGLEVEL"))
        {
            m_old = old;
        }
        if (value != nullptr)
        {
            setenv("zpTR_LOGLEVEL", value, 1);
        }
        else
        {
            unsetenv("zpTR_LOGLEVEL");
        }
        // This has to follow the change of the variable, or the log could pick up the old value
        // again.
        zpForgetLogThreshold();
    }
    ~ScopedLogLevel()
    {
        if (m_old)
        {
            setenv("zpTR_LOGLEVEL", m_old->c_str(), 1);
        }
        else
        {
            unsetenv("zpTR_LOGLEVEL");
        }
        zpForgetLogThreshold();
    }

private:
    // Empty when the variable was not set before, so that the destructor unsets it instead of
    // leaving an empty value behind.
    std::optional<std::string> m_old;
};

// Returns what one call writes to stderr, which is an empty string when the threshold drops the
// message. GoogleTest allows one stderr capture at a time, so this must not be called while
// another is open.
std::string Logged(int32_t level, const char* format, const char* argument = "")
{
    ::testing::internal::CaptureStderr();
    LogMessage(level, format, argument);
    return ::testing::internal::GetCapturedStderr();
}

TEST(LogTest, LevelsGetTheirPrefixesAndALineFeedWhenTheFormatLacksOne)
{
    ScopedLogLevel level(nullptr);
    // Prefixes belong to the exact levels 10, 20 and 30: level 15 is written without one. An empty
    // format gets its prefix but no line feed.
    const struct
    {
        int32_t level;
        const char* format;
        const char* argument;
        const char* expected;
    } cases[] = {
        {10, "opened %s", "dev", "INF: opened dev\n"},
        {20, "slow %s", "pipe", "WRN: slow pipe\n"},
        {30, "lost %s\n", "link", "ERR: lost link\n"},
        {15, "between%s", "", "between\n"},
        {0, "plain%s", "", "plain\n"},
        // The format decides: an argument that ends in a line feed still gets one.
        {10, "%s", "line\n", "INF: line\n\n"},
        {10, "", "", "INF: "},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Logged(c.level, c.format, c.argument), c.expected) << c.format;
    }
}

TEST(LogTest, TheThresholdComesFromTheEnvironment)
{
    // A message is written when its level is at least the threshold. Text without a leading number
    // acts as 0, as does an unset variable, while "20x" counts as 20: level 15 is dropped and 20
    // passes. A number too large for 32 bits must not silence level 0, and a negative threshold
    // lets negative levels through.
    const struct
    {
        const char* variable;
        int32_t level;
        bool written;
    } cases[] = {
        {"30", 10, false},  {"30", 20, false},  {"30", 30, true},         {"30", 31, true},
        {"abc", 0, true},   {"abc", -1, false}, {nullptr, 0, true},       {nullptr, -5, false},
        {"20x", 15, false}, {"20x", 20, true},  {"99999999999", 0, true}, {"-1", -1, true},
    };
    for (const auto& c : cases)
    {
        // Built anew for each row, so every row starts with a forgotten threshold.
        ScopedLogLevel level(c.variable);
        EXPECT_EQ(!Logged(c.level, "m").empty(), c.written)
            << (c.variable ? c.variable : "(unset)") << " level " << c.level;
    }
}

TEST(LogTest, TheThresholdIsReadOncePerProcess)
{
    ScopedLogLevel level("30");
    // This call makes the log read 30 before the variable changes below; without it, the later
    // value could be the first one seen.
    EXPECT_TRUE(Logged(10, "m").empty());
    // Set directly and not through a second ScopedLogLevel, which would make the log forget its
    // threshold. The guard above still restores the original value at the end.
    setenv("zpTR_LOGLEVEL", "0", 1);
    EXPECT_TRUE(Logged(10, "m").empty()) << "a later change of the variable is not seen";
}

TEST(LogTest, ThreadsThatLogFirstTogetherAgreeOnTheThreshold)
{
    // The threshold is forgotten just before the threads start, so their first calls compete to
    // read it. The value 25 lies between the two levels used, so a thread that saw the default of
    // 0 would let "dropped" through.
    ScopedLogLevel level("25");
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
    {
        threads.emplace_back(
            []
            {
                LogMessage(20, "dropped");
                LogMessage(30, "kept");
            });
    }
    // All threads must finish before the capture is read, or late messages would be missed.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("dropped"), std::string::npos);
    size_t kept = 0;
    // Each search resumes one character past the last hit; eight threads with one "kept" each must
    // give 8.
    for (size_t at = output.find("kept"); at != std::string::npos; at = output.find("kept", at + 1))
    {
        ++kept;
    }
    EXPECT_EQ(kept, 8u);
}

TEST(SystemErrorTest, GivesTheTextOfTheThreadsLastError)
{
    zpPlatform::SetLastError(zpPlatform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LogSystemError(), zpPlatform::GetErrorText(zpPlatform::ERROR_FILE_NOT_FOUND));
    // Rules out that the comparison above passed merely because both texts were empty.
    EXPECT_FALSE(LogSystemError().empty());
    // A code the platform layer has no text for yields a fixed fallback and not an empty string.
    zpPlatform::SetLastError(0xDEADBEEF);
    EXPECT_EQ(LogSystemError(), "unknown error");
}

} // namespace
