#include "zpCTavrel.h"
#include "zpCTavrelManager.h"

#include "platform/dynlib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <link.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr const char* kRealm = "troip://alice:s3cret-word@board-server:4242";

// Records the reports and the threads they came from.
class RecordingManager : public zpCTavrelManager
{
public:
    using zpCTavrelManager::zpCTavrelManager;

    void OnDeviceAdded(const std::string& serial) override
    {
        std::lock_guard lock(m_mutex);
        m_added.push_back(serial);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }
    void OnDeviceRemoved(const std::string& serial) override {}

    bool WaitForAdded(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_added.size() >= count; });
    }
    std::vector<std::string> Added()
    {
        std::lock_guard lock(m_mutex);
        return m_added;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_added;
    std::vector<std::thread::id> m_threads;
};

// How many loaded objects came from the file at `path`.
int CountLoadedCopies(const std::string& path)
{
    int count = 0;
    struct Search
    {
        const std::string& path;
        int* count;
    } search{path, &count};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && info->dlpi_name == s->path)
                ++*s->count;
            return 0;
        },
        &search);
    return count;
}

class TroipRealmTest : public testing::Test
{
protected:
    void SetUp() override { unsetenv("zpTEST_DEVICES_NUM"); }
    void TearDown() override { zpCTavrelManager::SetRemoteLibraryDirectory(""); }
};

} // namespace

TEST_F(TroipRealmTest, TheLibraryIsLoadedOnceForTwoManagers)
{
    // A private copy, removed after the first manager: the second must not need the file again.
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "troip-load-once";
    std::filesystem::create_directories(directory);
    const std::filesystem::path copy = directory / "zpimpl_troip.so";
    std::filesystem::copy_file(zpPlatform::ExecutableDirectory() + "/zpimpl_troip.so", copy,
                               std::filesystem::copy_options::overwrite_existing);
    zpCTavrelManager::SetRemoteLibraryDirectory(directory.string());

    RecordingManager first(kRealm);
    std::filesystem::remove_all(directory);
    RecordingManager second("troip://other-server");

    EXPECT_EQ(CountLoadedCopies(copy.string()), 1);
}

// A later directory is where the next realm loads the library from, also when one was loaded
// before, so a test may take the library away whatever ran before it.
TEST_F(TroipRealmTest, ADirectorySetLaterIsWhereTheNextRealmLoadsTheLibraryFrom)
{
    {
        RecordingManager loaded(kRealm);
    }
    zpCTavrelManager::SetRemoteLibraryDirectory(
        (std::filesystem::temp_directory_path() / "troip-no-library-here").string());
    EXPECT_THROW(
        {
            try
            {
                RecordingManager missing(kRealm);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_THAT(e.what(), testing::StartsWith("zpimpl_troip.so couldn't be loaded: "));
                throw;
            }
        },
        std::runtime_error);

    zpCTavrelManager::SetRemoteLibraryDirectory("");
    RecordingManager again(kRealm);
    again.StartMonitoring();
    EXPECT_TRUE(again.WaitForAdded(1));
}

TEST_F(TroipRealmTest, DevicesArriveFromTheLibrarysOwnThreadAndAreRemote)
{
    setenv("zpTEST_DEVICES_NUM", "1", 1);
    RecordingManager manager(kRealm);
    manager.StartMonitoring();
    EXPECT_THAT(manager.Added(), testing::ElementsAre("remote", "remote2")) << "reported before it returns";
    for (const std::thread::id& thread : manager.Threads())
        EXPECT_NE(thread, std::this_thread::get_id());

    std::unique_ptr<zpCTavrel> device = manager.Open("remote2");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(device->IsRemote());
    uint8_t data[4] = {};
    EXPECT_EQ(device->ReadFromPipeOut(0xA0, 4, data), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "ABCD");

    EXPECT_EQ(manager.Open("test"), nullptr);
    EXPECT_EQ(manager.Open("remote3"), nullptr);
}

TEST_F(TroipRealmTest, AMalformedRealmIsRefusedWithoutRepeatingIt)
{
    for (const char* realm : {"troip", "troip:/x", "troip://:s3cret-word@host:99999"})
    {
        try
        {
            RecordingManager manager(realm);
            ADD_FAILURE() << "accepted a malformed realm";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid remote realm: expected troip://[user[:password]@]host[:port].");
        }
    }
}

TEST_F(TroipRealmTest, NothingOfTheRealmTextIsLogged)
{
    testing::internal::CaptureStderr();
    {
        RecordingManager manager(kRealm);
        manager.StartMonitoring();
        manager.WaitForAdded(1);
        std::unique_ptr<zpCTavrel> device = manager.Open("remote");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->SetFPGAResetProfile(7, nullptr), zpCTavrel::InvalidParameter);
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("s3cret-word")));
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("alice")));
    EXPECT_THAT(logged, testing::Not(testing::HasSubstr("board-server")));
}

TEST_F(TroipRealmTest, TheMonitoringLoopEndsWithTheExitCode)
{
    RecordingManager manager(kRealm);
    // The loop is reached through the realm implementation only; the manager forwards just
    // StartMonitoring and Open, so drive a second realm through the entry point directly.
    zpPlatform::DynamicLibrary library;
    ASSERT_TRUE(library.Load(zpPlatform::ExecutableDirectory() + "/zpimpl_troip.so"));
    auto create = reinterpret_cast<zpCreateManagerImplFunction>(library.FindSymbol("zpCreateManagerImpl"));
    ASSERT_NE(create, nullptr);
    std::unique_ptr<zpCTavrelManagerImpl> realm(create(&manager, kRealm));

    std::thread exiter(
        [&]
        {
            // Exit raises until the loop runs; retry until it has begun.
            for (;;)
            {
                try
                {
                    realm->ExitMonitoringLoop(7);
                    return;
                }
                catch (const std::runtime_error&)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    EXPECT_EQ(realm->RunMonitoringLoop(nullptr, 0), 7);
    exiter.join();
}
