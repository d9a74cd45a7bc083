/*
 * Exercises one simulated device through the public device class, opened from a realm as a client
 * would do it. Each test starts from a reset store and unset delay variables, since both outlive a
 * single test. Delays run on a virtual clock, which lets the tests check the exact time slept
 * without waiting for it. Several tests open a second device to show which state is shared through
 * the store and which belongs to one object.
 */
#include "RealmUnderTest.h"
#include "zpCTavrel.h"
#include "zpCTavrelManagerImplTest.h"
#include "zpCTestDeviceStore.h"
#include "zpCTestTavrel.h"

#include "platform/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The tests here look at devices only, so the realm's announcements are dropped.
class NoReports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string&) override {}
    void OnDeviceRemoved(const std::string&) override {}
};
using TestRealm = RealmUnderTest<NoReports, zpCTavrelManagerImplTest>;

// The context must point to a vector of pairs that outlives the call; each report is appended as
// maximum and current.
void RecordProgress(int32_t maximum, int32_t current, void* context)
{
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(context)->emplace_back(maximum, current);
}

class TestDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The store is a process-wide singleton, so settings, profiles and temperature would
        // otherwise carry over from the test before.
        zpCTestDeviceStore::Instance().Reset();
        unsetenv("zpTR_CONFIGURE_DELAY");
        unsetenv("zpTR_RESET_PROFILE_DELAY");
        // The process id keeps test processes that run at the same time from writing or removing
        // each other's file.
        m_bitfile =
            std::filesystem::temp_directory_path() / ("test-device-" + std::to_string(getpid()) + ".bit");
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before a test opens it.
        std::ofstream(m_bitfile, std::ios::binary) << "any bitstream will do";
        m_device = m_realm.Open("test");
        // A fatal failure in SetUp skips the test body, so no test dereferences a null device.
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override
    {
        // A test may stop early on a failed assertion, so the variables are cleared here and not
        // only at the end of the tests that set them.
        unsetenv("zpTR_CONFIGURE_DELAY");
        unsetenv("zpTR_RESET_PROFILE_DELAY");
        std::filesystem::remove(m_bitfile);
    }

    TestRealm m_realm;
    std::filesystem::path m_bitfile;
    // Declared after the realm, so it is destroyed before the realm that opened it.
    std::unique_ptr<zpCTavrel> m_device;
};

} // namespace

TEST_F(TestDeviceTest, ConfiguringWithADelayReportsProgressAndWaitsOnTheClock)
{
    // The clock is put in place before the call whose sleeps it has to count.
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock use(clock);
    setenv("zpTR_CONFIGURE_DELAY", "250", 1);
    std::vector<std::pair<int32_t, int32_t>> progress;

    EXPECT_FALSE(m_device->IsTavrelEnabled());
    EXPECT_EQ(m_device->ConfigureFPGA(m_bitfile.string(), RecordProgress, &progress), 0);

    // The last report is 99, not 100: completion is told by the return value.
    EXPECT_THAT(progress, testing::ElementsAre(std::pair(100, 10), std::pair(100, 30), std::pair(100, 60),
                                               std::pair(100, 99)));
    // The waits are one delay after 10, one after 30 and two after 60: 250 + 250 + 500.
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 1000u);
    EXPECT_TRUE(m_device->IsTavrelEnabled());
}

TEST_F(TestDeviceTest, ConfiguringWithoutDelayOrCallbackCompletesAtOnce)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock use(clock);
    std::vector<std::pair<int32_t, int32_t>> progress;
    // A callback alone is not enough: with the variable unset there are no reports and no sleeps.
    EXPECT_EQ(m_device->ConfigureFPGA(m_bitfile.string(), RecordProgress, &progress), 0);
    EXPECT_TRUE(progress.empty());

    setenv("zpTR_CONFIGURE_DELAY", "250", 1);
    // The delay is set now but there is no callback, so the variable is ignored. The clock total
    // below covers both calls.
    EXPECT_EQ(m_device->ConfigureFPGA(m_bitfile.string()), 0);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u);
}

TEST_F(TestDeviceTest, AMalformedDelayFailsWithAnErrorCodeAndAWarning)
{
    // One bad value of one variable, with the start of the warning it must cause. Both variables
    // get text without digits, one of them an empty string, and a number that needs more than 32
    // bits.
    struct Case
    {
        const char* variable;
        const char* value;
        const char* warning;
    };
    const Case cases[] = {
        {"zpTR_CONFIGURE_DELAY", "soon", "WRN: zpTR_CONFIGURE_DELAY is not a number"},
        {"zpTR_CONFIGURE_DELAY", "99999999999", "WRN: zpTR_CONFIGURE_DELAY is out of range"},
        {"zpTR_RESET_PROFILE_DELAY", "", "WRN: zpTR_RESET_PROFILE_DELAY is not a number"},
        {"zpTR_RESET_PROFILE_DELAY", "-99999999999", "WRN: zpTR_RESET_PROFILE_DELAY is out of range"},
    };
    for (const Case& c : cases)
    {
        // Only one variable is bad in each round, and the other is unset. This shows that an
        // operation fails on its own variable alone.
        setenv(c.variable, c.value, 1);
        std::vector<std::pair<int32_t, int32_t>> progress;
        zpTFPGAResetProfile profile{};
        profile.magic = zpFPGARESETPROFILE_MAGIC;

        // Both operations run inside the capture, so the log holds the warning whichever of them
        // writes it.
        testing::internal::CaptureStderr();
        const int32_t configured = m_device->ConfigureFPGA(m_bitfile.string(), RecordProgress, &progress);
        const int32_t stored = m_device->SetFPGAResetProfile(0, &profile);
        const std::string logged = testing::internal::GetCapturedStderr();
        // Cleared before the checks, so the next round starts with both variables unset.
        unsetenv(c.variable);

        const bool configureDelay = std::strcmp(c.variable, "zpTR_CONFIGURE_DELAY") == 0;
        EXPECT_EQ(configured, configureDelay ? zpCTavrel::InvalidParameter : 0) << c.value;
        EXPECT_EQ(stored, configureDelay ? 0 : zpCTavrel::InvalidParameter) << c.value;
        // Empty in every round, for two reasons: a bad configure delay fails before the first
        // report, and an unset one reports nothing.
        EXPECT_TRUE(progress.empty());
        EXPECT_THAT(logged, testing::HasSubstr(c.warning));
    }
}

TEST_F(TestDeviceTest, PipeOutsDeliverLettersAndEndpointBFDeliversHalf)
{
    std::vector<uint8_t> data(64, 0);
    // 64 bytes are two full runs of A to Y and 14 more letters, so the text ends in N.
    EXPECT_EQ(m_device->ReadFromBlockPipeOut(0xA0, 16, 64, data.data()), 64);
    EXPECT_EQ(std::string(data.begin(), data.end()),
              "ABCDEFGHIJKLMNOPQRSTUVWXYABCDEFGHIJKLMNOPQRSTUVWXYABCDEFGHIJKLMN");
    EXPECT_EQ(m_device->GetLastErrorCode(), 0);

    // Zeroed so that bytes the short transfer does not write can be told from old letters.
    std::fill(data.begin(), data.end(), 0);
    // Half of 64 is 32: one run of 25 letters and 7 more, ending in G. The 32 bytes after them
    // must still be zero.
    EXPECT_EQ(m_device->ReadFromBlockPipeOut(0xBF, 16, 64, data.data()), 32);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 32), "ABCDEFGHIJKLMNOPQRSTUVWXYABCDEFG");
    EXPECT_EQ(std::count(data.begin() + 32, data.end(), 0), 32);

    // Six bytes are three blocks of two, which a plain transfer accepts.
    EXPECT_EQ(m_device->ReadFromPipeOut(0xA5, 6, data.data()), 6);
    EXPECT_EQ(m_device->WriteToPipeIn(0x80, 64, data.data()), 64);
    // The highest pipe-in endpoint is the short one for writes, so 32 of 64 bytes are reported.
    EXPECT_EQ(m_device->WriteToBlockPipeIn(0x9F, 16, 64, data.data()), 32);
}

TEST_F(TestDeviceTest, PipeTransfersCheckEndpointBlockSizeAndLength)
{
    // The flag read selects the direction. The result is an error code or the byte count, as both
    // come back through the same return value.
    struct Case
    {
        bool read;
        int32_t endpoint;
        int32_t blockSize;
        int32_t length;
        int32_t result;
    };
    // The endpoints lie just outside each range, and 0xA0 is valid for reading but not for
    // writing. A length of 24 leaves 8 over with blocks of 16. Block size 0 with length 0 shows
    // that the block size is judged before an empty transfer is accepted.
    const Case cases[] = {
        {true, 0x9F, 16, 64, zpCTavrel::InvalidEndpoint},
        {true, 0xC0, 16, 64, zpCTavrel::InvalidEndpoint},
        {true, 0xA0, 3, 12, zpCTavrel::InvalidBlockSize},
        {true, 0xA0, 0, 0, zpCTavrel::InvalidBlockSize},
        {true, 0xA0, -2, 4, zpCTavrel::InvalidBlockSize},
        {true, 0xA0, 16, 24, zpCTavrel::UnsupportedFeature},
        {true, 0xA0, 16, 0, 0},
        {true, 0xA0, 16, -16, 0},
        {false, 0x7F, 16, 64, zpCTavrel::InvalidEndpoint},
        {false, 0xA0, 16, 64, zpCTavrel::InvalidEndpoint},
        {false, 0x80, 3, 12, zpCTavrel::InvalidBlockSize},
        {false, 0x80, 16, 8, zpCTavrel::UnsupportedFeature},
        {false, 0x80, 16, 0, 0},
    };
    // Large enough for the longest length in the table, though no case gets as far as moving data.
    std::vector<uint8_t> data(64, 0);
    for (const Case& c : cases)
    {
        const int32_t result =
            c.read ? m_device->ReadFromBlockPipeOut(c.endpoint, c.blockSize, c.length, data.data())
                   : m_device->WriteToBlockPipeIn(c.endpoint, c.blockSize, c.length, data.data());
        // The inputs are printed because a failure inside the loop would not show which case it
        // was.
        EXPECT_EQ(result, c.result) << c.read << " " << c.endpoint << " " << c.blockSize << " " << c.length;
    }
    // The plain pipe operations use blocks of two bytes.
    EXPECT_EQ(m_device->ReadFromPipeOut(0xA0, 3, data.data()), zpCTavrel::UnsupportedFeature);
    EXPECT_EQ(m_device->WriteToPipeIn(0x80, 3, data.data()), zpCTavrel::UnsupportedFeature);
    // The device keeps the code of the failed transfer, so a caller can ask for it afterwards.
    EXPECT_EQ(m_device->GetLastErrorCode(), zpCTavrel::UnsupportedFeature);
}

TEST_F(TestDeviceTest, SavedSettingsAreSeenByADeviceOpenedLater)
{
    {
        zpCDeviceSettings settings;
        ASSERT_EQ(m_device->GetDeviceSettings(settings), 0);
        EXPECT_EQ(settings->SetInt("XYZ_COUNT", 17), 0);
        // The same name is used for an integer and a string on purpose: the two kinds must not
        // overwrite each other.
        EXPECT_EQ(settings->SetString("XYZ_COUNT", "seventeen"), 0);
        EXPECT_EQ(settings->SetString("A_NAME", "alpha"), 0);
        // The stale entry shows that List replaces the contents of the vector and does not append
        // to them.
        std::vector<std::string> names{"stale"};
        EXPECT_EQ(settings->List(names), 0);
        EXPECT_THAT(names, testing::ElementsAre("A_NAME", "XYZ_COUNT", "XYZ_COUNT"));
        EXPECT_EQ(settings->Save(), 0);
        // Changed after saving: not seen by anyone else.
        EXPECT_EQ(settings->SetInt("UNSAVED", 1), 0);
    }
    // The first device is gone before the next is opened, so the values read below can come only
    // from the store.
    m_device.reset();

    std::unique_ptr<zpCTavrel> later = m_realm.Open("test");
    ASSERT_NE(later, nullptr);
    zpCDeviceSettings settings;
    ASSERT_EQ(later->GetDeviceSettings(settings), 0);
    uint32_t value = 0;
    std::string text;
    EXPECT_EQ(settings->GetInt("XYZ_COUNT", value), 0);
    EXPECT_EQ(value, 17u);
    EXPECT_EQ(settings->GetString("A_NAME", text), 0);
    EXPECT_EQ(text, "alpha");
    // Absent because it was set after Save and stayed in the copy that was dropped.
    EXPECT_EQ(settings->GetInt("UNSAVED", value), zpCTavrel::InvalidParameter);
    EXPECT_EQ(settings->GetString("NOT_THERE", text), zpCTavrel::InvalidParameter);

    // A name held twice loses its string setting first.
    EXPECT_EQ(settings->Delete("XYZ_COUNT"), 0);
    // The string is gone while the integer of the same name is still there. The second Delete
    // takes the integer, and the third finds nothing.
    EXPECT_EQ(settings->GetString("XYZ_COUNT", text), zpCTavrel::InvalidParameter);
    EXPECT_EQ(settings->GetInt("XYZ_COUNT", value), 0);
    EXPECT_EQ(settings->Delete("XYZ_COUNT"), 0);
    EXPECT_EQ(settings->Delete("XYZ_COUNT"), zpCTavrel::InvalidParameter);
}

TEST_F(TestDeviceTest, ResetProfilesAreStoredPerMethodAndReadBack)
{
    zpTFPGAResetProfile profile{};
    // Any non-zero mark will do: the read must overwrite it with the zeroed profile that Reset
    // left in the store.
    profile.magic = 0x12345678;
    EXPECT_EQ(m_device->GetFPGAResetProfile(0, &profile), 0);
    EXPECT_EQ(profile.magic, 0u);

    zpTFPGAResetProfile stored{};
    stored.magic = zpFPGARESETPROFILE_MAGIC;
    // Values far into the arrays make the comparison below notice a copy that stops early.
    stored.wireInValues[31] = 0xCAFE;
    stored.padBytes2[1519] = 0x5A;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock use(clock);
    setenv("zpTR_RESET_PROFILE_DELAY", "40", 1);
    // Stored under method 1 only; method 0 must still read as zero further down.
    EXPECT_EQ(m_device->SetFPGAResetProfile(1, &stored), 0);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 40u);

    // A second device object reads the profile back, which shows that it is held in the store and
    // not in the device that wrote it.
    std::unique_ptr<zpCTavrel> other = m_realm.Open("test");
    zpTFPGAResetProfile back{};
    EXPECT_EQ(other->GetFPGAResetProfile(1, &back), 0);
    EXPECT_EQ(std::memcmp(&back, &stored, sizeof back), 0);
    EXPECT_EQ(other->GetFPGAResetProfile(0, &back), 0);
    EXPECT_EQ(back.magic, 0u);

    // 2 and -1 lie on either side of the two stored methods, 0 and 1.
    EXPECT_EQ(other->GetFPGAResetProfile(2, &back), zpCTavrel::InvalidParameter);
    EXPECT_EQ(other->SetFPGAResetProfile(-1, &stored), zpCTavrel::InvalidParameter);
}

TEST_F(TestDeviceTest, ReportsFixedInformationAndAWanderingTemperature)
{
    zpTDeviceInfo info{};
    ASSERT_EQ(m_device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(zpFieldText(info.deviceID), "Test device ID");
    EXPECT_EQ(zpFieldText(info.serialNumber), "test");
    EXPECT_EQ(zpFieldText(info.productName), "Test product");
    // The simulated device does not set the version, interface count and product id itself. The
    // values checked are those left by InitDeviceInfo.
    EXPECT_EQ(info.deviceMajorVersion, -1);
    EXPECT_EQ(info.hostInterfaceMinorVersion, -1);
    EXPECT_TRUE(info.isTavrelEnabled);
    EXPECT_TRUE(info.hasResetProfiles);
    EXPECT_EQ(info.interfaceCount, 1);
    EXPECT_EQ(info.productID, 0);

    // The new id appears cut to ten characters in the serial number, while the device ID field
    // keeps its fixed text.
    EXPECT_EQ(m_device->SetDeviceID("a-longer-identifier"), 0);
    ASSERT_EQ(m_device->GetDeviceInfo(&info), 0);
    EXPECT_EQ(zpFieldText(info.serialNumber), "a-longer-i");
    EXPECT_EQ(zpFieldText(info.deviceID), "Test device ID");

    // The temperature that Reset puts in the store; the first reading is already one step away
    // from it.
    double previous = 38.5;
    // The walk is the same in each run because SetUp resets the seed.
    for (int i = 0; i < 400; ++i)
    {
        zpCDeviceSensors sensors;
        ASSERT_EQ(m_device->GetDeviceSensors(sensors), 0);
        ASSERT_EQ(sensors.size(), 1u);
        const zpTDeviceSensor& sensor = sensors[0];
        EXPECT_EQ(zpFieldText(sensor.name), "FPGA Temp");
        EXPECT_EQ(zpFieldText(sensor.description), "FPGA Die Temperature");
        EXPECT_EQ(sensor.type, zpDEVICESENSOR_TEMPERATURE);
        EXPECT_EQ(sensor.step, 0.0625);
        // Exact comparison works because multiples of 0.25 have no rounding error in a double. A
        // draw against a passed bound would give a difference of 0, so a change to the seed, the
        // bounds or the number of rounds can break this check.
        EXPECT_EQ(std::abs(sensor.value - previous), 0.25) << i;
        // One step below the lower limit of 30.0, and likewise above 60.0 on the next line,
        // because the limit is tested before the step.
        EXPECT_GE(sensor.value, 29.75);
        EXPECT_LE(sensor.value, 60.25);
        previous = sensor.value;
    }
}

// Operations without a simulation must answer with an error code, so a client can tell them from
// ones that worked. The wire width is 0 here, while device settings are reported as present.
TEST_F(TestDeviceTest, UnsimulatedOperationsAnswerUnsupported)
{
    EXPECT_EQ(m_device->UpdateWireOutsAndTriggerOuts(), zpCTavrel::UnsupportedFeature);
    EXPECT_EQ(m_device->UpdateWireIns(), zpCTavrel::UnsupportedFeature);
    EXPECT_EQ(m_device->ActivateTriggerIn(0x40, 0), zpCTavrel::UnsupportedFeature);
    uint32_t word = 0;
    EXPECT_EQ(m_device->ReadRegister(0, &word), zpCTavrel::UnsupportedFeature);
    EXPECT_EQ(m_device->FlashEraseSector(0), zpCTavrel::UnsupportedFeature);
    EXPECT_EQ(m_device->LoadDefaultPLLConfiguration(), zpCTavrel::UnsupportedFeature);
    zpTUSBIdentifiers ids{};
    EXPECT_EQ(m_device->GetUSBIdentifiers(ids), zpCTavrel::UnsupportedFeature);
    EXPECT_EQ(m_device->GetWireWidth(), 0);
    EXPECT_TRUE(m_device->HasDeviceSettings());
}

// Each thread has its own device and settings objects, so the store is the only thing they contend
// for. Settings, sensors and profiles are mixed in one loop to make the different store operations
// overlap.
TEST_F(TestDeviceTest, TwoDevicesOnTwoThreadsShareTheStoreSafely)
{
    std::unique_ptr<zpCTavrel> other = m_realm.Open("test");
    ASSERT_NE(other, nullptr);
    auto work = [](zpCTavrel& device, uint32_t value)
    {
        // The read at the end of a round may bring in the other thread's profile, which the next
        // round then writes back. The mark is therefore 1 or 2 at any time after the first write,
        // but not tied to the thread.
        zpTFPGAResetProfile profile{};
        profile.magic = value;
        for (int i = 0; i < 200; ++i)
        {
            // A new settings object in each round loads the store again, so loads run against the
            // other thread's saves.
            zpCDeviceSettings settings;
            device.GetDeviceSettings(settings);
            settings->SetInt("SHARED", value);
            settings->Save();
            zpCDeviceSensors sensors;
            device.GetDeviceSensors(sensors);
            device.SetFPGAResetProfile(0, &profile);
            device.GetFPGAResetProfile(0, &profile);
        }
    };
    // std::ref is needed because std::thread copies its arguments, and the lambda takes the device
    // by reference.
    std::thread first(work, std::ref(*m_device), 1u);
    std::thread second(work, std::ref(*other), 2u);
    // Both threads have to finish before the checks, or the values could still change between
    // them.
    first.join();
    second.join();

    // The last writer wins, whole: never a mixture of the two.
    zpCDeviceSettings settings;
    ASSERT_EQ(m_device->GetDeviceSettings(settings), 0);
    uint32_t value = 0;
    EXPECT_EQ(settings->GetInt("SHARED", value), 0);
    // Which thread saved last is not fixed, so either value is accepted.
    EXPECT_TRUE(value == 1u || value == 2u);
    zpTFPGAResetProfile profile{};
    EXPECT_EQ(m_device->GetFPGAResetProfile(0, &profile), 0);
    EXPECT_TRUE(profile.magic == 1u || profile.magic == 2u);
}
