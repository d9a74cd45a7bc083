#include "zpCTavrelManager.h"

#include "platform/dynlib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

class NullManager : public zpCTavrelManager
{
public:
    using zpCTavrelManager::zpCTavrelManager;
    void OnDeviceAdded(const std::string&) override {}
    void OnDeviceRemoved(const std::string&) override {}
};

std::string ConstructionFailure(const std::string& libraryDirectory)
{
    zpCTavrelManager::SetRemoteLibraryDirectory(libraryDirectory);
    try
    {
        NullManager manager("troip://host:1");
    }
    catch (const std::runtime_error& e)
    {
        zpCTavrelManager::SetRemoteLibraryDirectory("");
        return e.what();
    }
    zpCTavrelManager::SetRemoteLibraryDirectory("");
    return "(no failure)";
}

// A folder of the test's own holding what stands at the library's name.
class DamagedLibraryFolder
{
public:
    DamagedLibraryFolder()
        : m_path(std::filesystem::temp_directory_path() / ("troip-damaged-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~DamagedLibraryFolder() { std::filesystem::remove_all(m_path); }
    std::string Path() const { return m_path.string(); }
    std::string Library() const { return (m_path / "zpimpl_troip.so").string(); }

private:
    std::filesystem::path m_path;
};

} // namespace

TEST(RemoteLibraryLoaderTest, ALibraryCutShortIsRefusedWithTheReasonAndTheProcessGoesOn)
{
    // What a partial install or a full disk leaves: the start of the real library.
    std::ifstream whole(zpPlatform::ExecutableDirectory() + "/zpimpl_troip.so", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(whole), {});
    ASSERT_GT(bytes.size(), 4000u);
    const DamagedLibraryFolder folder;
    std::ofstream(folder.Library(), std::ios::binary).write(bytes.data(), 4000);

    const std::string message = ConstructionFailure(folder.Path());
    EXPECT_THAT(message, testing::StartsWith("zpimpl_troip.so couldn't be loaded: " + folder.Library() +
                                             ": the file is cut short: a loadable segment ends at byte "));
    EXPECT_THAT(message, testing::EndsWith(", past the end of the file at byte 4000"));
}

// What an interrupted copy into a file made at its full size leaves (`head -c 4000` of the library,
// then `truncate -s` to its size): every segment lies inside the file; the loader relocates from
// a dynamic section of zeros.
TEST(RemoteLibraryLoaderTest, ALibraryOfItsFullSizeWhoseDataStopsEarlyIsRefusedAndTheProcessGoesOn)
{
    std::ifstream whole(zpPlatform::ExecutableDirectory() + "/zpimpl_troip.so", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(whole), {});
    ASSERT_GT(bytes.size(), 4000u);
    std::fill(bytes.begin() + 4000, bytes.end(), '\0');
    const DamagedLibraryFolder folder;
    std::ofstream(folder.Library(), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    EXPECT_THAT(ConstructionFailure(folder.Path()),
                testing::StartsWith("zpimpl_troip.so couldn't be loaded: " + folder.Library() +
                                    ": the file is damaged: a test load of it ended with signal "));
}

TEST(RemoteLibraryLoaderTest, WhatIsNoRegularFileAtTheLibrarysNameIsNamedAndRefusedAtOnce)
{
    const DamagedLibraryFolder folder;
    ASSERT_EQ(mkfifo(folder.Library().c_str(), 0600), 0);
    EXPECT_EQ(ConstructionFailure(folder.Path()),
              "zpimpl_troip.so couldn't be loaded: " + folder.Library() + ": a FIFO, not a regular file");
    std::filesystem::remove(folder.Library());

    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(folder.Library().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, folder.Library().c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(ConstructionFailure(folder.Path()),
              "zpimpl_troip.so couldn't be loaded: " + folder.Library() + ": a socket, not a regular file");
    close(listening);
}

TEST(RemoteLibraryLoaderTest, AMissingLibraryNamesTheFileAndTheSystemsReason)
{
    const std::string directory = zpPlatform::ExecutableDirectory() + "/troip-not-there";
    const std::string message = ConstructionFailure(directory);
    EXPECT_THAT(message, testing::StartsWith("zpimpl_troip.so couldn't be loaded: "));
    EXPECT_THAT(message, testing::HasSubstr(directory + "/zpimpl_troip.so"));
    EXPECT_THAT(message, testing::HasSubstr("No such file or directory"));
}

TEST(RemoteLibraryLoaderTest, ALibraryWithoutTheEntryPointIsReportedAsInvalid)
{
    const std::string message =
        ConstructionFailure(zpPlatform::ExecutableDirectory() + "/troip-without-entry");
    EXPECT_THAT(message, testing::StartsWith("Invalid or corrupted zpimpl_troip.so library: "));
    EXPECT_THAT(message, testing::HasSubstr("zpCreateManagerImpl"));
}
