#include "platform/dynlib.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

using namespace zpPlatform;

namespace
{

std::string FixturePath()
{
    return ExecutableDirectory() + "/" + SharedLibraryFileName("platform_dynlib_fixture");
}

bool IsLoadedInProcess(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

} // namespace

TEST(DynamicLibraryTest, LoadsFromTheProgramDirectoryAndCallsAnExport)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Load(FixturePath())) << library.ErrorText();
    auto answer = reinterpret_cast<int (*)()>(library.FindSymbol("zpDynlibFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(DynamicLibraryTest, FailuresSetTheLastErrorAndKeepTheSystemText)
{
    DynamicLibrary missing;
    SetLastError(0);
    EXPECT_FALSE(missing.Load(ExecutableDirectory() + "/no_such_library.so"));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(missing.ErrorText().find("no_such_library.so"), std::string::npos) << missing.ErrorText();

    DynamicLibrary library;
    ASSERT_TRUE(library.Load(FixturePath()));
    SetLastError(0);
    EXPECT_EQ(library.FindSymbol("zpNoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(library.ErrorText().find("zpNoSuchEntry"), std::string::npos) << library.ErrorText();
}

TEST(DynamicLibraryTest, ABareNameIsNotLookedUpOnTheLibrarySearchPath)
{
    // The C library is always on the search path; found there, the load would succeed.
    DynamicLibrary library;
    EXPECT_FALSE(library.Load("libc.so.6"));
}

TEST(DynamicLibraryTest, UnloadsWhenDestroyedUnlessKeptForTheProcess)
{
    const std::string path = FixturePath();
    {
        DynamicLibrary library;
        ASSERT_TRUE(library.Load(path));
        EXPECT_TRUE(IsLoadedInProcess(path));
    }
    EXPECT_FALSE(IsLoadedInProcess(path));
    {
        DynamicLibrary library;
        ASSERT_TRUE(library.Load(path));
        library.KeepForProcess();
        EXPECT_FALSE(library.IsLoaded());
    }
    EXPECT_TRUE(IsLoadedInProcess(path));
}

TEST(DynamicLibraryTest, FileNameAndProgramDirectory)
{
    EXPECT_EQ(SharedLibraryFileName("zpimpl_troip"), "zpimpl_troip.so");
    const std::string directory = ExecutableDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.front(), '/');
    EXPECT_NE(directory.back(), '/');
}
