#include "zpCTavrelManager.h"

#include "platform/dynlib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

} // namespace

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
