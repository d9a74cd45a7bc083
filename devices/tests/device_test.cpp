// The device object against a recording implementation: endpoint checks, caches, last-error
// rules, FPGA configuration from files and the serving of event handlers.

#include "RecordingTavrel.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCTavrel.h"
#include "zpSensorLimit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using ::testing::ElementsAre;

namespace
{

// Gives each test a device object with a recording implementation attached and an empty log. The
// tests set answers through fake and act through device.
class DeviceTest : public ::testing::Test
{
protected:
    DeviceTest()
    {
        auto impl = std::make_unique<RecordingTavrel>();
        fake = impl.get();
        device = std::make_unique<zpCTavrel>(std::move(impl));
        // Attaching has already logged ResetCachedState and ReadBackWireIns; without this, every
        // comparison of the log would have to include them.
        fake->calls.clear();
    }

    // Not an owner: the device object destroys the implementation, so this must not be used after
    // Close.
    RecordingTavrel* fake;
    std::unique_ptr<zpCTavrel> device;
};

TEST_F(DeviceTest, AttachingResetsTheDesignStateAndReadsTheWireInsBack)
{
    auto impl = std::make_unique<RecordingTavrel>();
    // Has to be set before the device object is constructed, because construction is when the
    // words are read back.
    impl->deviceWireIns[3] = 0x1234;
    RecordingTavrel* raw = impl.get();
    zpCTavrel attached(std::move(impl));

    EXPECT_THAT(raw->calls, ElementsAre("ResetCachedState", "ReadBackWireIns"));
    // Sends the cache as it stands. Word 3 arrives as 0x1234 although no test code set it through
    // the device object, so it can only have come from the read-back.
    attached.UpdateWireIns();
    EXPECT_EQ(raw->sentWireIns[3], 0x1234u);
    EXPECT_EQ(attached.GetLastErrorCode(), zpCTavrel::NoError);
}

// One endpoint and the code it must leave behind: 0 for accepted, -9 for InvalidEndpoint.
struct EndpointCase
{
    const char* operation;
    int32_t endpoint;
    int32_t expected;
};

// Found by GoogleTest when it prints a parameter, so a failing case shows its operation and
// endpoint instead of raw bytes. The endpoint appears in decimal: 0x20 prints as 32.
void PrintTo(const EndpointCase& c, std::ostream* out)
{
    *out << c.operation << "(" << c.endpoint << ")";
}

// Joins the device fixture with the parameter, so each case starts with its own device object,
// caches and log.
class EndpointRangeTest : public DeviceTest, public ::testing::WithParamInterface<EndpointCase>
{
};

// Brings setters and getters to one form. The getters return a value and report a bad endpoint
// only through the last error, so that is what is returned for them. A name that is not matched
// above runs IsTriggered.
int32_t RunCachedOperation(zpCTavrel& device, const std::string& operation, int32_t endpoint)
{
    if (operation == "SetWireInValue")
    {
        return device.SetWireInValue(endpoint, 0xFFFFFFFF);
    }
    if (operation == "GetWireOutValue")
    {
        device.GetWireOutValue(endpoint);
    }
    else if (operation == "GetTriggerOutVector")
    {
        device.GetTriggerOutVector(endpoint);
    }
    else
    {
        device.IsTriggered(endpoint, 0xFFFFFFFF);
    }
    return device.GetLastErrorCode();
}

TEST_P(EndpointRangeTest, CachedEndpointsOutsideTheirRangeGiveInvalidEndpoint)
{
    const EndpointCase& c = GetParam();
    EXPECT_EQ(RunCachedOperation(*device, c.operation, c.endpoint), c.expected);
    EXPECT_EQ(device->GetLastErrorCode(), c.expected);
    EXPECT_TRUE(fake->calls.empty()) << "cached endpoints never reach the device";
}

// Each range spans 32 endpoints: wire-ins from 0x00, wire-outs from 0x20, trigger-outs from 0x60.
// The cases take edges and their neighbours. The negative ones matter because the low five bits of
// -32 and -96 are zero, so code that only masked the endpoint would wrongly read word 0.
INSTANTIATE_TEST_SUITE_P(
    Ranges, EndpointRangeTest,
    ::testing::Values(EndpointCase{"SetWireInValue", 0x00, 0}, EndpointCase{"SetWireInValue", 0x1F, 0},
                      EndpointCase{"SetWireInValue", 0x20, -9}, EndpointCase{"SetWireInValue", -1, -9},
                      EndpointCase{"GetWireOutValue", 0x20, 0}, EndpointCase{"GetWireOutValue", 0x3F, 0},
                      EndpointCase{"GetWireOutValue", 0x1F, -9}, EndpointCase{"GetWireOutValue", 0x40, -9},
                      EndpointCase{"GetWireOutValue", -32, -9}, EndpointCase{"GetTriggerOutVector", 0x60, 0},
                      EndpointCase{"GetTriggerOutVector", 0x7F, 0},
                      EndpointCase{"GetTriggerOutVector", 0x5F, -9},
                      EndpointCase{"GetTriggerOutVector", 0x80, -9}, EndpointCase{"IsTriggered", 0x60, 0},
                      EndpointCase{"IsTriggered", 0x80, -9}, EndpointCase{"IsTriggered", -96, -9}));

// The steps build on one another, each starting from the word the previous one left. The new word
// is the old one outside the mask and the value inside it: 0xAAAAAAAA with value 0xFF and mask
// 0x0F becomes 0xAAAAAAAF.
TEST_F(DeviceTest, WireInsChangeOnlyTheMaskedBits)
{
    struct Step
    {
        int32_t endpoint;
        uint32_t value;
        uint32_t mask;
        uint32_t expected;
    };
    const Step steps[] = {
        {5, 0xAAAAAAAA, 0xFFFFFFFF, 0xAAAAAAAA}, // no mask: all 32 bits replaced
        {5, 0xFF, 0x0F, 0xAAAAAAAF},             // only the low four bits
        {5, 0x00, 0xF0000000, 0x0AAAAAAF},
        {5, 0x12345678, 0, 0x0AAAAAAF}, // an empty mask changes nothing
    };
    for (const Step& step : steps)
    {
        ASSERT_EQ(device->SetWireInValue(step.endpoint, step.value, step.mask), 0);
        // Setting a value changes only the cache, so an update is needed before the fake sees the
        // word.
        device->UpdateWireIns();
        EXPECT_EQ(fake->sentWireIns[5], step.expected);
    }
    // The neighbouring word was never set and must still be zero.
    EXPECT_EQ(fake->sentWireIns[4], 0u);
}

TEST_F(DeviceTest, AnInvalidWireInLeavesTheCacheUnchanged)
{
    device->SetWireInValue(0, 0x55);
    EXPECT_EQ(device->SetWireInValue(0x20, 0xFFFFFFFF), zpCTavrel::InvalidEndpoint);
    EXPECT_EQ(device->SetWireInValue(-1, 0xFFFFFFFF), zpCTavrel::InvalidEndpoint);
    device->UpdateWireIns();
    // The whole array is compared, so a refused endpoint that wrote into some other word would be
    // noticed too.
    zpTEndpointWords expected{};
    expected[0] = 0x55;
    EXPECT_EQ(fake->sentWireIns, expected);
}

// The getters subtract the start of their range: 0x21 reads word 1 and 0x62 reads word 2. They
// look only at the caches, so the updates have to come first.
TEST_F(DeviceTest, UpdatesFillTheCachesThatTheGettersRead)
{
    fake->deviceWireOuts[0x01] = 0xCAFE;
    fake->deviceTriggerOuts[0x02] = 0x5;
    ASSERT_EQ(device->UpdateWireOuts(), 0);
    ASSERT_EQ(device->UpdateTriggerOuts(), 0);

    EXPECT_EQ(device->GetWireOutValue(0x21), 0xCAFEu);
    EXPECT_EQ(device->GetTriggerOutVector(0x62), 0x5u);
    // One common bit is enough: 0x5 and 0x4 share bit 2, while 0x5 and 0x2 share none.
    EXPECT_TRUE(device->IsTriggered(0x62, 0x4));
    EXPECT_FALSE(device->IsTriggered(0x62, 0x2));
    EXPECT_EQ(device->GetLastErrorCode(), 0);
}

TEST_F(DeviceTest, TheLastErrorFollowsTheLastOperationThatRecordsOne)
{
    fake->result = zpCTavrel::Timeout;
    EXPECT_EQ(device->UpdateWireIns(), zpCTavrel::Timeout);
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::Timeout);
    EXPECT_STREQ(device->GetLastErrorMessage(), "Transfer timed out");

    // IsOpen and the message do not record anything.
    device->IsOpen();
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::Timeout);

    // A getter with a valid endpoint counts as a success and overwrites the timeout, so an error
    // has to be read before the next recording call.
    EXPECT_EQ(device->GetWireOutValue(0x20), 0u);
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::NoError);
    EXPECT_STREQ(device->GetLastErrorMessage(), "Operation completed successfully");
}

// The text wins even though the last error code is still NoError here.
TEST_F(DeviceTest, TheImplementationsDetailTextComesFirst)
{
    fake->errorDetail = "link lost";
    EXPECT_STREQ(device->GetLastErrorMessage(), "link lost");
}

// Codes below and above the known ones both give a null message, so callers have to check the
// pointer before they print it.
TEST_F(DeviceTest, ACodeOutsideTheTableHasNoMessage)
{
    fake->result = -42;
    device->SetDeviceID("x");
    EXPECT_EQ(device->GetLastErrorMessage(), nullptr);
    fake->result = 7;
    device->SetDeviceID("x");
    EXPECT_EQ(device->GetLastErrorMessage(), nullptr);
}

// A pipe call answers with a byte count or a negative code. A count such as 1024 is returned but
// recorded as 0, and a negative answer is recorded unchanged. The rows share one device object, so
// a success after a failure also shows the old error being replaced.
TEST_F(DeviceTest, PipeResultsAreReturnedButOnlyFailuresAreStored)
{
    uint8_t data[16] = {};
    struct Case
    {
        std::function<int32_t()> call;
        int32_t answer;
        int32_t lastError;
    };
    const Case cases[] = {
        {[&] { return device->ReadFromPipeOut(0xA0, 1024, data); }, 1024, 0},
        {[&] { return device->ReadFromPipeOut(0xA0, 1024, data); }, -2, -2},
        {[&] { return device->WriteToPipeIn(0x80, 16, data); }, 16, 0},
        {[&] { return device->WriteToPipeIn(0x80, 16, data); }, -9, -9},
        {[&] { return device->ReadFromBlockPipeOut(0xA0, 512, 1024, data); }, 1024, 0},
        {[&] { return device->WriteToBlockPipeIn(0x80, 512, 1024, data); }, -10, -10},
    };
    for (const Case& c : cases)
    {
        fake->pipeResult = c.answer;
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(device->GetLastErrorCode(), c.lastError);
    }
    // The fake keeps only the latest pipe call, so these are the arguments of the last row.
    EXPECT_THAT(fake->pipeArguments, ElementsAre(0x80, 512, 1024));
}

// A null buffer with a length above zero is refused without a call. The fake does not implement
// FlashWrite, which would answer UnsupportedFeature, so InvalidParameter there shows that the
// buffer is checked first.
TEST_F(DeviceTest, TransfersWithoutDataAreRefusedBeforeTheDevice)
{
    const std::function<int32_t()> calls[] = {
        [&] { return device->WriteToPipeIn(0x80, 4, nullptr); },
        [&] { return device->WriteToBlockPipeIn(0x80, 4, 4, nullptr); },
        [&] { return device->ReadFromPipeOut(0xA0, 4, nullptr); },
        [&] { return device->ReadFromBlockPipeOut(0xA0, 4, 4, nullptr); },
        [&] { return device->FlashWrite(0, 4, nullptr); },
    };
    for (const auto& call : calls)
    {
        EXPECT_EQ(call(), zpCTavrel::InvalidParameter);
        EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::InvalidParameter);
    }
    EXPECT_TRUE(fake->calls.empty());

    // Nothing to move needs no bytes.
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 0, nullptr), 0);
    EXPECT_THAT(fake->calls, ElementsAre("ReadFromPipeOut"));
}

// The implementation has no separate error code for this query, so a width of 0 is turned into
// Failed while the returned width stays 0.
TEST_F(DeviceTest, GetWireWidthOfZeroIsAFailure)
{
    EXPECT_EQ(device->GetWireWidth(), 32);
    EXPECT_EQ(device->GetLastErrorCode(), 0);
    fake->wireWidth = 0;
    EXPECT_EQ(device->GetWireWidth(), 0);
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::Failed);
}

// A single read travels as a list of one entry: the address goes in, and the data the fake puts
// into that entry is copied to the destination.
TEST_F(DeviceTest, ReadRegisterReadsOneEntryAndNeedsADestination)
{
    fake->registerValue = 0xBEEF;
    uint32_t value = 0;
    EXPECT_EQ(device->ReadRegister(0x10, &value), 0);
    EXPECT_EQ(value, 0xBEEFu);
    ASSERT_EQ(fake->registerEntries.size(), 1u);
    EXPECT_EQ(fake->registerEntries[0].address, 0x10u);

    fake->calls.clear();
    EXPECT_EQ(device->ReadRegister(0x10, nullptr), zpCTavrel::InvalidParameter);
    EXPECT_THAT(fake->calls, ElementsAre("ReadRegisters")) << "the device is read before the check";
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::InvalidParameter);

    fake->result = zpCTavrel::Timeout;
    // Differs from both the initial 0 and the register's 0xBEEF. The fake does fill the entry on a
    // timeout, so an unchanged 7 proves that the device object drops data from a failed read.
    value = 7;
    EXPECT_EQ(device->ReadRegister(0x10, &value), zpCTavrel::Timeout);
    EXPECT_EQ(value, 7u) << "a failed read leaves the destination alone";
}

TEST_F(DeviceTest, WriteRegisterSendsOneEntry)
{
    EXPECT_EQ(device->WriteRegister(0x20, 0x99), 0);
    ASSERT_EQ(fake->registerEntries.size(), 1u);
    EXPECT_EQ(fake->registerEntries[0].address, 0x20u);
    EXPECT_EQ(fake->registerEntries[0].data, 0x99u);
}

// A null record is found before any call is made, so the log stays empty.
TEST_F(DeviceTest, MissingRecordsAreRefusedBeforeTheDevice)
{
    EXPECT_EQ(device->GetDeviceInfo(nullptr), zpCTavrel::InvalidParameter);
    EXPECT_EQ(device->GetFPGAResetProfile(0, nullptr), zpCTavrel::InvalidParameter);
    EXPECT_EQ(device->SetFPGAResetProfile(0, nullptr), zpCTavrel::InvalidParameter);
    EXPECT_EQ(device->GetDeviceUsbIdentity(nullptr), zpCTavrel::InvalidParameter);
    EXPECT_TRUE(fake->calls.empty());

    // The null check also comes before the open check: a closed object answers InvalidParameter
    // here, not DeviceNotOpen.
    zpCTavrel closed;
    EXPECT_EQ(closed.GetDeviceInfo(nullptr), zpCTavrel::InvalidParameter);
}

// The model is the product number from the device information. The fake fills that record even
// when it fails, so the 0 shows that a failed read is not used.
TEST_F(DeviceTest, GetBoardModelReadsTheDeviceInformation)
{
    fake->info.productID = ZP_PRODUCT_QB4700;
    EXPECT_EQ(device->GetBoardModel(), ZP_PRODUCT_QB4700);
    fake->result = zpCTavrel::CommunicationError;
    EXPECT_EQ(device->GetBoardModel(), 0);
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::CommunicationError);
}

// The holder owns what it receives. A second success brings the count to 1 again because the
// earlier object is destroyed when the new one moves in.
TEST_F(DeviceTest, DeviceSettingsGoIntoTheHolder)
{
    zpCDeviceSettings holder;
    EXPECT_EQ(device->GetDeviceSettings(holder), zpCTavrel::UnsupportedFeature);
    EXPECT_TRUE(holder.IsEmpty());

    fake->handOutSettings = true;
    EXPECT_EQ(device->GetDeviceSettings(holder), 0);
    EXPECT_EQ(CountedSettings::alive, 1);
    EXPECT_EQ(device->GetDeviceSettings(holder), 0);
    EXPECT_EQ(CountedSettings::alive, 1) << "the holder destroys the object it held";

    fake->handOutSettings = false;
    EXPECT_EQ(device->GetDeviceSettings(holder), zpCTavrel::UnsupportedFeature);
    EXPECT_FALSE(holder.IsEmpty()) << "the holder keeps its content when none is handed out";
    // Gives up the last settings object, which brings the shared count back to zero for later
    // tests.
    holder.Reset(nullptr);
    EXPECT_EQ(CountedSettings::alive, 0);
}

// The limit applies to what the device adds, not to the length of the list. Two entries already
// present and 20000 reported give ZP_MAX_DEVICE_SENSORS + 2, and the caller's own entries stay in
// front.
TEST_F(DeviceTest, SensorsBeyondWhatABoardCanHaveAreNotHandedOn)
{
    struct Case
    {
        size_t reported;
        size_t already; // in the caller's list before the call
        size_t handedOn;
    };
    const Case cases[] = {
        {0, 0, 0},
        {19, 0, 19},
        {ZP_MAX_DEVICE_SENSORS, 0, ZP_MAX_DEVICE_SENSORS},
        {ZP_MAX_DEVICE_SENSORS + 1, 0, ZP_MAX_DEVICE_SENSORS},
        {20000, 0, ZP_MAX_DEVICE_SENSORS},
        {20000, 2, ZP_MAX_DEVICE_SENSORS},
        {3, 2, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.reported) + " reported after " + std::to_string(c.already));
        fake->sensorCount = c.reported;
        fake->result = zpCTavrel::NoError;
        zpCDeviceSensors sensors;
        sensors.resize(c.already);
        EXPECT_EQ(device->GetDeviceSensors(sensors), zpCTavrel::NoError);
        ASSERT_EQ(sensors.size(), c.already + c.handedOn);
        // The first ones are kept, in the device's order.
        for (size_t i = 0; i < c.handedOn; ++i)
            EXPECT_EQ(sensors[c.already + i].id, static_cast<int32_t>(i));
    }
    // The excess is cut off on a failure too, so the list stays bounded whatever code comes back.
    fake->sensorCount = 20000;
    fake->result = zpCTavrel::Failed;
    zpCDeviceSensors sensors;
    EXPECT_EQ(device->GetDeviceSensors(sensors), zpCTavrel::Failed);
    EXPECT_EQ(sensors.size(), ZP_MAX_DEVICE_SENSORS);
}

TEST_F(DeviceTest, CloseDestroysTheImplementationAndClearsTheLastError)
{
    fake->result = zpCTavrel::Failed;
    // Leaves Failed as the last error, so that the 0 after Close has something to clear.
    device->UpdateWireIns();
    // Destroys the implementation, and from here on the fixture's fake pointer must not be used. A
    // second Close finds nothing to destroy and still leaves 0.
    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->GetLastErrorCode(), 0);
    device->Close();
    EXPECT_EQ(device->GetLastErrorCode(), 0);
}

// Every operation of a closed object answers -8 (or its neutral value) and records -8.
TEST(ClosedDeviceTest, EveryDeviceOperationAnswersDeviceNotOpen)
{
    // Default construction attaches no implementation, which is the same closed state that Close
    // leads to.
    zpCTavrel device;
    uint8_t data[4] = {};
    uint32_t value = 0;
    zpTDeviceInfo info{};
    zpTFPGAResetProfile profile{};
    zpTUSBIdentifiers identifiers{};
    zpCDeviceSensors sensors;
    zpCDeviceSettings settings;
    zpCPLL22150 pll22150;
    zpCPLL22393 pll22393;
    // The arguments are otherwise acceptable, so that the missing device is the reason for the
    // refusal. The file named for ConfigureFPGA does not exist, and the answer is still
    // DeviceNotOpen and not FileError, so the open check comes before the file is read.
    const std::function<int32_t()> codes[] = {
        [&] { return device.GetDeviceInfo(&info); },
        [&] { return device.GetUSBIdentifiers(identifiers); },
        [&] { return device.GetDeviceSensors(sensors); },
        [&] { return device.GetDeviceSettings(settings); },
        [&] { return device.SetDeviceID("id"); },
        [&] { return device.ConfigureFPGA("/nonexistent/file.bit"); },
        [&] { return device.GetFPGAResetProfile(0, &profile); },
        [&] { return device.SetFPGAResetProfile(0, &profile); },
        [&] { return device.GetPLL22150Configuration(pll22150); },
        [&] { return device.GetPLL22393Configuration(pll22393); },
        [&] { return device.SetPLL22150Configuration(pll22150); },
        [&] { return device.SetPLL22393Configuration(pll22393); },
        [&] { return device.GetEepromPLL22150Configuration(pll22150); },
        [&] { return device.GetEepromPLL22393Configuration(pll22393); },
        [&] { return device.SetEepromPLL22150Configuration(pll22150); },
        [&] { return device.SetEepromPLL22393Configuration(pll22393); },
        [&] { return device.LoadDefaultPLLConfiguration(); },
        [&] { return device.FlashEraseSector(0); },
        [&] { return device.FlashWrite(0, 4, data); },
        [&] { return device.SetWireInValue(0, 1); },
        [&] { return device.UpdateWireIns(); },
        [&] { return device.UpdateWireOuts(); },
        [&] { return device.ActivateTriggerIn(0x40, 0); },
        [&] { return device.UpdateTriggerOuts(); },
        [&] { return device.UpdateWireOutsAndTriggerOuts(); },
        [&] { return device.WriteToPipeIn(0x80, 4, data); },
        [&] { return device.WriteToBlockPipeIn(0x80, 4, 4, data); },
        [&] { return device.ReadFromPipeOut(0xA0, 4, data); },
        [&] { return device.ReadFromBlockPipeOut(0xA0, 4, 4, data); },
        [&] { return device.ReadRegister(0, &value); },
        [&] { return device.WriteRegister(0, 0); },
    };
    for (size_t i = 0; i < std::size(codes); ++i)
    {
        EXPECT_EQ(codes[i](), zpCTavrel::DeviceNotOpen) << "operation " << i;
        EXPECT_EQ(device.GetLastErrorCode(), zpCTavrel::DeviceNotOpen) << "operation " << i;
    }

    // These queries have no room for an error code in their answer. A 64-bit return type takes the
    // booleans, the signed numbers and the unsigned words without loss, so one comparison with 0
    // serves all of them.
    const std::function<int64_t()> neutral[] = {
        [&] { return device.IsRemote(); },
        [&] { return device.IsTavrelEnabled(); },
        [&] { return device.HasDeviceSettings(); },
        [&] { return device.GetBoardModel(); },
        [&] { return device.GetWireWidth(); },
        [&] { return device.GetWireOutValue(0x20); },
        [&] { return device.GetTriggerOutVector(0x60); },
        [&] { return device.IsTriggered(0x60, 1); },
    };
    for (size_t i = 0; i < std::size(neutral); ++i)
    {
        // Clears the last error, so that the code read afterwards was recorded by this query and
        // not by the one before.
        device.Close();
        EXPECT_EQ(neutral[i](), 0) << "query " << i;
        EXPECT_EQ(device.GetLastErrorCode(), zpCTavrel::DeviceNotOpen) << "query " << i;
    }
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetUsb3Implementation(), nullptr);
    EXPECT_EQ(device.GetUsb3BaseImplementation(), nullptr);
}

TEST(ClosedDeviceTest, EnablingAsynchronousTransfersNeverFails)
{
    zpCTavrel device;
    // Fails on the closed object and records DeviceNotOpen, which gives the next call an error to
    // replace.
    device.SetDeviceID("x");
    device.EnableAsynchronousTransfers(true);
    EXPECT_EQ(device.GetLastErrorCode(), 0);
}

// ConfigureFPGA reads the whole file before anything reaches the device.
class ConfigureFromFileTest : public DeviceTest
{
protected:
    // Binary mode keeps the bytes as given. The temporary stream is destroyed at the end of its
    // statement, so the file is complete and closed before its path is returned.
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const auto path = std::filesystem::path(::testing::TempDir()) / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Gives each cache its own value so that later checks can tell them apart. The wire-in 0x33 is
    // only cached and not yet sent. Clearing the log at the end leaves just the calls of the step
    // under test.
    void FillCaches()
    {
        fake->deviceWireOuts.fill(0x11);
        fake->deviceTriggerOuts.fill(0x22);
        device->UpdateWireOutsAndTriggerOuts();
        device->SetWireInValue(0, 0x33);
        fake->calls.clear();
    }

    // Sends the wire-ins to make their cache visible and so adds to the log. A test that expects
    // an empty log has to check it before calling this.
    void ExpectCachesUntouched()
    {
        EXPECT_EQ(device->GetWireOutValue(0x20), 0x11u);
        EXPECT_EQ(device->GetTriggerOutVector(0x60), 0x22u);
        device->UpdateWireIns();
        EXPECT_EQ(fake->sentWireIns[0], 0x33u);
    }
};

// A missing file and an empty one are treated alike. Neither may reset the design state, because
// the design already in the device is still running.
TEST_F(ConfigureFromFileTest, AFileThatCannotBeUsedGivesFileErrorAndChangesNothing)
{
    const std::string files[] = {
        (std::filesystem::path(::testing::TempDir()) / "missing.bit").string(),
        WriteFile("empty.bit", ""),
    };
    for (const std::string& file : files)
    {
        // Repeated for each file, so that the second one also starts from known caches, an empty
        // log and a last error of 0.
        FillCaches();
        EXPECT_EQ(device->ConfigureFPGA(file), zpCTavrel::FileError) << file;
        EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::FileError);
        EXPECT_TRUE(fake->calls.empty()) << file << " reached the device";
        ExpectCachesUntouched();
    }
}

TEST_F(ConfigureFromFileTest, AFileThatReadsShortSendsNothing)
{
    // A sysfs attribute claims a length of 4096 bytes but reads only a few.
    const std::string file = "/sys/devices/system/cpu/online";
    // Opening at the end makes tellg give the length the file claims, without reading it.
    std::ifstream probe(file, std::ios::binary | std::ios::ate);
    // A missing attribute or a claim of 16 bytes or fewer could not show a short read, so the test
    // is skipped instead of failing on such a machine.
    if (!probe || probe.tellg() <= 16)
    {
        GTEST_SKIP() << "no file here claims more bytes than it holds";
    }
    FillCaches();
    EXPECT_EQ(device->ConfigureFPGA(file), zpCTavrel::FileError);
    EXPECT_TRUE(fake->calls.empty());
    ExpectCachesUntouched();
}

TEST_F(ConfigureFromFileTest, TheWholeFileIsSentAfterTheCachesAreCleared)
{
    FillCaches();
    // The explicit length 5 keeps the zero byte and the one after it; without it the string would
    // end after three bytes.
    const std::string file = WriteFile("design.bit", std::string("\x01\x02\x03\x00\xFF", 5));
    EXPECT_EQ(device->ConfigureFPGA(file), 0);
    EXPECT_THAT(fake->configuredData, ElementsAre(1, 2, 3, 0, 0xFF));
    // The reset comes before the configuration. There is no ReadBackWireIns because usb3Base is
    // false here.
    EXPECT_THAT(fake->calls, ElementsAre("ResetCachedState", "ConfigureFPGA"));
    EXPECT_EQ(device->GetWireOutValue(0x20), 0u);
    EXPECT_EQ(device->GetTriggerOutVector(0x60), 0u);
}

TEST_F(ConfigureFromFileTest, AUsb3DeviceReadsItsWireInsBackAfterASuccess)
{
    // Makes the fake claim a USB 3 base, which is what the device object asks before it reads
    // back.
    fake->usb3Base = true;
    fake->deviceWireIns[1] = 0x77;
    const std::string file = WriteFile("usb3.bit", "data");
    EXPECT_EQ(device->ConfigureFPGA(file), 0);
    // The reset empties the wire-in cache and the read-back fills it with the words the device
    // holds, so the next update sends 0x77 and not zero.
    EXPECT_THAT(fake->calls, ElementsAre("ResetCachedState", "ConfigureFPGA", "ReadBackWireIns"));
    device->UpdateWireIns();
    EXPECT_EQ(fake->sentWireIns[1], 0x77u);

    fake->calls.clear();
    // When the configuration fails the read-back is left out, although the reset has already been
    // done by then.
    fake->result = zpCTavrel::DoneNotHigh;
    EXPECT_EQ(device->ConfigureFPGA(file), zpCTavrel::DoneNotHigh);
    EXPECT_THAT(fake->calls, ElementsAre("ResetCachedState", "ConfigureFPGA"));
}

// Records every callback as "<handler>:<kind>:<endpoint>=<value>".
class LoggingHandler : public zpCEventHandler
{
public:
    // Keeps a reference to the log and not a copy, so several handlers can write into one ordered
    // list. The log has to outlive every handler that uses it.
    LoggingHandler(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    // The value arrives both as an argument and inside the event, and the two must agree.
    void OnTrigger(const Event& event, uint32_t value)
    {
        EXPECT_EQ(value, event.value);
        Record("T", event);
    }
    void OnWire(const Event& event) { Record("W", event); }

private:
    void Record(const char* kind, const Event& event)
    {
        char text[64];
        // The endpoint is written with at least two hex digits and the value without padding, as
        // in "a:T:60=4".
        std::snprintf(text, sizeof text, "%s:%s:%02X=%X", m_name.c_str(), kind, event.endpoint, event.value);
        m_log.emplace_back(text);
    }
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Two handlers on the same fake, sharing one log so that the order between them can be seen.
// Handler a subscribes to 0x21 before 0x20, which separates subscription order from endpoint
// order.
class EventServingTest : public DeviceTest
{
protected:
    EventServingTest() : a("a", log), b("b", log)
    {
        a.Subscribe(0x21, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
        a.Subscribe(0x60, zpCEventHandler::TriggerOutEvent, &LoggingHandler::OnTrigger);
        a.Subscribe(0x20, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
        b.Subscribe(0x61, zpCEventHandler::TriggerOutEvent, &LoggingHandler::OnTrigger);
        b.Subscribe(0x20, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
        // The device object keeps the address of the handler and serves in the order of these
        // calls.
        device->AddEventHandler(&a);
        device->AddEventHandler(&b);
        fake->deviceWireOuts[0] = 0xA0;
        fake->deviceWireOuts[1] = 0xA1;
        fake->deviceTriggerOuts[0] = 4;
        // A zero word keeps b's subscription to 0x61 silent until a test sets a bit.
        fake->deviceTriggerOuts[1] = 0;
    }

    // Declared before the handlers, which refer to it: members are destroyed in reverse order, so
    // the log goes last.
    std::vector<std::string> log;
    LoggingHandler a;
    LoggingHandler b;
};

// Both reads finish before the first callback. Handler a then gets its trigger and its wire-outs,
// and only after that does b get its own. Within a kind the order is that of subscription, hence
// 0x21 before 0x20.
TEST_F(EventServingTest, TheCombinedUpdateServesHandlerByHandlerTriggersFirst)
{
    fake->deviceTriggerOuts[1] = 8;
    EXPECT_EQ(device->UpdateWireOutsAndTriggerOuts(), 0);
    EXPECT_THAT(fake->calls, ElementsAre("UpdateTriggerOuts", "UpdateWireOuts"));
    EXPECT_THAT(log, ElementsAre("a:T:60=4", "a:W:21=A1", "a:W:20=A0", "b:T:61=8", "b:W:20=A0"));
}

// Word 0 holds 4 and serves a; word 1 holds 0, so b's subscription to 0x61 is passed over.
TEST_F(EventServingTest, AZeroTriggerWordServesNoTriggerSubscription)
{
    EXPECT_EQ(device->UpdateTriggerOuts(), 0);
    EXPECT_THAT(log, ElementsAre("a:T:60=4"));
}

// Trigger word 0 is nonzero in the fake, yet no trigger callback appears, because this update
// neither reads nor serves triggers.
TEST_F(EventServingTest, SingleUpdatesServeOnlyTheirOwnKind)
{
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_THAT(log, ElementsAre("a:W:21=A1", "a:W:20=A0", "b:W:20=A0"));
}

// In the combined update the trigger-outs are read successfully with a nonzero word and only the
// wire-outs fail. No trigger callback runs even then, so a failure in either half silences both.
TEST_F(EventServingTest, AFailedUpdateServesNoHandler)
{
    fake->wireOutsResult = zpCTavrel::Timeout;
    fake->deviceWireOuts[5] = 0x55;
    EXPECT_EQ(device->UpdateWireOuts(), zpCTavrel::Timeout);
    EXPECT_EQ(device->UpdateWireOutsAndTriggerOuts(), zpCTavrel::Timeout);
    EXPECT_EQ(device->GetLastErrorCode(), zpCTavrel::Timeout);
    fake->triggerOutsResult = zpCTavrel::Failed;
    EXPECT_EQ(device->UpdateTriggerOuts(), zpCTavrel::Failed);
    EXPECT_TRUE(log.empty());
    // The cache keeps what the implementation wrote before it failed.
    EXPECT_EQ(device->GetWireOutValue(0x25), 0x55u);
}

// The list of handlers does not filter duplicates: each entry is one turn. Removal empties the
// device object's list and leaves the subscriptions inside the handlers alone.
TEST_F(EventServingTest, AHandlerAddedTwiceIsServedTwiceAndRemovalForgetsAll)
{
    device->AddEventHandler(&b);
    device->UpdateWireOuts();
    EXPECT_THAT(log, ElementsAre("a:W:21=A1", "a:W:20=A0", "b:W:20=A0", "b:W:20=A0"));

    log.clear();
    device->RemoveAllEventHandlers();
    device->UpdateWireOutsAndTriggerOuts();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a.GetSubscriptionCount(), 3u) << "the handlers themselves are untouched";
}

// Covers a trigger subscription on a wire-out endpoint, a wire subscription on a trigger-out
// endpoint and an event type that is neither. All words are 1, so a zero value cannot be the
// reason for the silence.
TEST_F(EventServingTest, SubscriptionsOutsideTheirEventRangeAreNeverServed)
{
    std::vector<std::string> own;
    LoggingHandler odd("x", own);
    odd.Subscribe(0x20, zpCEventHandler::TriggerOutEvent, &LoggingHandler::OnTrigger);
    odd.Subscribe(0x60, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
    odd.Subscribe(0x21, 999, &LoggingHandler::OnWire);
    device->RemoveAllEventHandlers();
    device->AddEventHandler(&odd);
    fake->deviceWireOuts.fill(1);
    fake->deviceTriggerOuts.fill(1);
    device->UpdateWireOutsAndTriggerOuts();
    EXPECT_TRUE(own.empty());
}

// The trigger and both wire subscriptions are gone, and the one added afterwards is served
// normally. The handler stays registered with the device object throughout and keeps its place
// before b.
TEST_F(EventServingTest, DestroyedSubscriptionsStartANewList)
{
    a.DestroySubscriptions();
    a.Subscribe(0x20, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
    device->UpdateWireOuts();
    EXPECT_THAT(log, ElementsAre("a:W:20=A0", "b:W:20=A0"));
}

// Callbacks that change what is being served: a trigger script that unloads its profile, a
// component that subscribes another. The serving used to run over the very vectors they changed.
TEST_F(EventServingTest, ACallbackThatRemovesItsOwnSubscriptionsOrDestroysItsHandlerEndsItsPart)
{
    for (const bool destroy : {false, true})
    {
        log.clear();
        auto self = std::make_unique<LoggingHandler>("s", log);
        self->Subscribe(0x20, zpCEventHandler::WireOutEvent,
                        [&](const zpCEventHandler::Event&)
                        {
                            // Logged before the handler is reset or emptied, because that can
                            // destroy this callback as well; nothing in it is used after that
                            // point.
                            log.push_back("s:gone");
                            if (destroy)
                                self.reset();
                            else
                                self->DestroySubscriptions();
                        });
        // Follows the removing callback in the same handler, so an entry "s:W:21" would mean that
        // serving went on after the list was gone.
        self->Subscribe(0x21, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
        device->RemoveAllEventHandlers();
        device->AddEventHandler(self.get());
        device->AddEventHandler(&b);
        EXPECT_EQ(device->UpdateWireOutsAndTriggerOuts(), 0);
        EXPECT_THAT(log, ElementsAre("s:gone", "b:W:20=A0")) << "destroy " << destroy;
        log.clear();
        // A second pass shows that nothing is left over: the emptied handler has no subscriptions
        // to serve, and the destroyed one is not reached through its old address.
        EXPECT_EQ(device->UpdateWireOuts(), 0);
        EXPECT_THAT(log, ElementsAre("b:W:20=A0")) << "destroy " << destroy;
    }
}

// Two ways of disturbing the handlers behind the current one: a callback of a destroys a later
// handler, then a callback of b removes all of them, b included.
TEST_F(EventServingTest, AHandlerRemovedOrDestroyedByAnotherIsNotServedAfterwards)
{
    auto later = std::make_unique<LoggingHandler>("l", log);
    later->Subscribe(0x20, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
    device->AddEventHandler(later.get());
    // Runs as a's last wire-out and logs nothing itself. At that moment later still waits behind
    // b, so its line must be missing while b's is present.
    a.Subscribe(0x22, zpCEventHandler::WireOutEvent, [&](const zpCEventHandler::Event&) { later.reset(); });
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    EXPECT_THAT(log, ElementsAre("a:W:21=A1", "a:W:20=A0", "b:W:20=A0"));

    log.clear();
    // Endpoint 0x60 carries 4, so this runs in b's trigger turn, before b's wire-outs. The list at
    // that time is a, b and a again; the first a has been served completely, and nothing follows
    // the removal.
    b.Subscribe(0x60, zpCEventHandler::TriggerOutEvent,
                [&](const zpCEventHandler::Event&) { device->RemoveAllEventHandlers(); });
    device->AddEventHandler(&a);
    EXPECT_EQ(device->UpdateWireOutsAndTriggerOuts(), 0);
    EXPECT_THAT(log, ElementsAre("a:T:60=4", "a:W:21=A1", "a:W:20=A0"))
        << "b's wire-outs and the second a are not served once the handlers are removed";
}

TEST_F(EventServingTest, WhatACallbackAddsIsServedFromTheNextPass)
{
    LoggingHandler added("n", log);
    added.Subscribe(0x20, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
    // Lets the callback add its subscriptions once; otherwise the second pass would add another
    // 64.
    bool once = true;
    a.Subscribe(0x22, zpCEventHandler::WireOutEvent,
                [&](const zpCEventHandler::Event&)
                {
                    if (!once)
                        return;
                    once = false;
                    // Enough new subscriptions to move the list while it is being served.
                    for (int i = 0; i < 64; ++i)
                        a.Subscribe(0x23, zpCEventHandler::WireOutEvent, &LoggingHandler::OnWire);
                    device->AddEventHandler(&added);
                });
    EXPECT_EQ(device->UpdateWireOutsAndTriggerOuts(), 0);
    // Neither the subscriptions added to the handler being served nor the handler appended to the
    // list takes part in the running pass.
    EXPECT_THAT(log, ElementsAre("a:T:60=4", "a:W:21=A1", "a:W:20=A0", "b:W:20=A0"));
    log.clear();
    EXPECT_EQ(device->UpdateWireOuts(), 0);
    // Handler a logs 0x21 and 0x20, then 64 times 0x23, and b and the added handler log one line
    // each, 68 in all. Word 3 is zero, so this also shows that wire-outs are served whatever their
    // value, unlike triggers.
    EXPECT_EQ(log.size(), 2u + 64u + 1u + 1u);
    EXPECT_EQ(log.back(), "n:W:20=A0");
}

} // namespace
