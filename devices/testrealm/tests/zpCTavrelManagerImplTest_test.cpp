/*
 * Checks which serials the simulated realm announces and opens for a given device number, and how
 * its monitoring loop times out, exits and refuses wrong calls. The serial tests set the variable
 * before they build the realm, because the constructor reads it. The loop tests use a virtual
 * clock where only elapsed time matters and real threads where the exit has to come from outside
 * the blocked caller.
 */
#include "RealmUnderTest.h"
#include "ScopedVariable.h"
#include "zpCTavrel.h"
#include "zpCTavrelManagerImplTest.h"

#include "platform/clock.h"
#include "platform/system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Keeps the serials in the order of arrival, so comparing the lists checks the order as well as
// the names.
class RecordingReports : public zpCRealmReports
{
public:
    void OnDeviceAdded(const std::string& serial) override { added.push_back(serial); }
    void OnDeviceRemoved(const std::string& serial) override { removed.push_back(serial); }

    std::vector<std::string> added;
    std::vector<std::string> removed;
};
using RecordingRealm = RealmUnderTest<RecordingReports, zpCTavrelManagerImplTest>;

// Ends the loop once it runs: ExitMonitoringLoop raises until then.
void ExitOnceRunning(zpCTavrelManagerImpl& realm, int32_t code)
{
    for (;;)
    {
        try
        {
            realm.ExitMonitoringLoop(code);
            return;
        }
        catch (const std::runtime_error&)
        {
            // The pause lets the other thread reach Run instead of having this one hammer the
            // mutex.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// One value of the variable, with nullopt for unset, and the serials expected from it.
struct DeviceNumberCase
{
    std::optional<std::string> value;
    std::vector<std::string> serials;

    // GoogleTest finds this by argument-dependent lookup and prints the value in place of raw
    // bytes when a case fails.
    friend void PrintTo(const DeviceNumberCase& c, std::ostream* os) { *os << c.value.value_or("(unset)"); }
};

class TestRealmSerialsTest : public testing::TestWithParam<DeviceNumberCase>
{
};

} // namespace

TEST_P(TestRealmSerialsTest, FollowTheDeviceNumberVariable)
{
    // Must come before the realm, which reads the variable in its constructor and not again.
    ScopedVariable n("zpTEST_DEVICES_NUM", GetParam().value);
    RecordingRealm realm;
    realm.StartMonitoring();
    EXPECT_EQ(realm.added, GetParam().serials);
    EXPECT_TRUE(realm.removed.empty());
}

// The number counts the devices added to the base one, so 3 gives four serials. Text and negative
// numbers behave like 0.
INSTANTIATE_TEST_SUITE_P(Values, TestRealmSerialsTest,
                         testing::Values(DeviceNumberCase{std::nullopt, {"test"}},
                                         DeviceNumberCase{"0", {"test"}},
                                         DeviceNumberCase{"3", {"test", "test2", "test3", "test4"}},
                                         DeviceNumberCase{"x", {"test"}}, DeviceNumberCase{"-2", {"test"}},
                                         DeviceNumberCase{"1", {"test", "test2"}}));

TEST(TestRealmTest, OpensOnlyItsOwnDevices)
{
    ScopedVariable n("zpTEST_DEVICES_NUM", "3");
    RecordingRealm realm;

    // The empty serial selects the first device; test4 is the last one that the number 3 allows.
    for (const char* serial : {"", "test", "test4"})
    {
        std::unique_ptr<zpCTavrel> device = realm.Open(serial);
        ASSERT_NE(device, nullptr) << serial;
        EXPECT_TRUE(device->IsOpen());
        EXPECT_FALSE(device->IsRemote());
        zpTDeviceInfo info{};
        ASSERT_EQ(device->GetDeviceInfo(&info), 0);
        EXPECT_EQ(zpFieldText(info.serialNumber), *serial ? serial : "test");
    }
    EXPECT_EQ(realm.Open("test9"), nullptr);
    // There is no test1, because the numbered serials begin at 2.
    EXPECT_EQ(realm.Open("test1"), nullptr);
}

TEST(TestRealmLoopTest, ATimeOutRunsOnThePlatformClock)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock use(clock);
    RecordingReports reports;
    zpCTavrelManagerImplTest realm(reports);

    // No exit has happened on this realm yet, so the time-out returns the initial code 0.
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, 60000), 0);
    // The short waits add up to exactly the time-out: 12000 waits of 5 ms.
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 60000u);
    // The loop has ended: nothing runs that an exit could reach.
    EXPECT_THROW(realm.ExitMonitoringLoop(1), std::runtime_error);
    // A negative time-out has passed already.
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, -5), 0);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 60000u);
}

TEST(TestRealmLoopTest, ExitFromAnotherThreadReturnsItsCode)
{
    RecordingReports reports;
    zpCTavrelManagerImplTest realm(reports);

    // 0 takes the untimed wait on the condition variable and 60000 the polling one; an exit must
    // end both.
    for (const int32_t timeout : {0, 60000})
    {
        std::thread exiter([&] { ExitOnceRunning(realm, 7); });
        // Run blocks this thread, so the exit has to come from the helper. The real clock is in
        // use: if the exit were missed, the second round would last a full minute and the first
        // would hang.
        EXPECT_EQ(realm.RunMonitoringLoop(nullptr, timeout), 7) << timeout;
        // Joining in each round keeps a helper from ending the loop of the next one.
        exiter.join();
    }
    // A later time-out answers the code of the last exit.
    EXPECT_EQ(realm.RunMonitoringLoop(nullptr, 1), 7);
}

TEST(TestRealmLoopTest, ASecondLoopNamesTheThreadOfTheFirst)
{
    RecordingReports reports;
    zpCTavrelManagerImplTest realm(reports);

    std::promise<uint32_t> firstThread;
    std::future<int32_t> result = std::async(std::launch::async,
                                             [&]
                                             {
                                                 // The id is handed over before the loop starts,
                                                 // because the call after it blocks until the exit.
                                                 firstThread.set_value(zpPlatform::CurrentThreadId());
                                                 return realm.RunMonitoringLoop(nullptr, 0);
                                             });
    // Needed to build the expected message. It proves that the thread is running, not that its
    // loop has begun.
    const uint32_t first = firstThread.get_future().get();

    std::string message;
    // The first loop may not have begun yet: probe until it refuses. A negative time-out ends the
    // probe without ever releasing the lock, so the probe cannot be mistaken for a running loop.
    while (message.empty())
    {
        try
        {
            // Returns normally as long as the first loop is not registered, and throws once it is.
            realm.RunMonitoringLoop(nullptr, -1);
        }
        catch (const std::runtime_error& e)
        {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "Monitoring loop is already running in thread " + std::to_string(first));

    // The refusal above proves that the first loop is running, so this exit cannot raise. Without
    // it result.get() would wait forever.
    realm.ExitMonitoringLoop(3);
    EXPECT_EQ(result.get(), 3);
}

TEST(TestRealmLoopTest, ExitWithoutALoopRaises)
{
    RecordingReports reports;
    zpCTavrelManagerImplTest realm(reports);
    // Caught by hand instead of with EXPECT_THROW, so that the message text can be compared too.
    try
    {
        realm.ExitMonitoringLoop(1);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Monitoring loop is not running.");
    }
}
