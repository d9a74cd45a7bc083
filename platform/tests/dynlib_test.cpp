/*
 * Loads small fixture libraries from the program's directory through DynamicLibrary and checks the
 * results, the last-error codes and the error texts. Whether a library is really in the process is
 * asked of the system loader, not of the object under test. Two fixtures misbehave in their
 * constructors, one by faulting and one by never returning, and the load must come back with a
 * refusal in both cases.
 */
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

using namespace zpPlatform;

namespace
{

std::string FixturePath()
{
    return ExecutableDirectory() + "/" + SharedLibraryFileName("platform_dynlib_fixture");
}

bool IsLoadedInProcess(const std::string& path)
{
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is already in the process.
    // That handle counts as a reference, so without the dlclose the question itself would keep the
    // library loaded.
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
    // Cleared first, so that the code checked below must come from the failed load.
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
    // This half has to come before KeepForProcess: from then on the fixture stays in the process
    // and this check could not hold.
    EXPECT_FALSE(IsLoadedInProcess(path));
    {
        DynamicLibrary library;
        ASSERT_TRUE(library.Load(path));
        library.KeepForProcess();
        // The object has let go of the library, so its destructor does not unload it.
        EXPECT_FALSE(library.IsLoaded());
    }
    EXPECT_TRUE(IsLoadedInProcess(path));
}

// A library the loader does not come back from is found in the child that loads it first: the
// load is refused with how that child ended, and this process goes on.
TEST(DynamicLibraryTest, ALibraryWhoseLoadFaultsIsRefusedWithTheSignal)
{
    const std::string path = ExecutableDirectory() + "/" + SharedLibraryFileName("platform_dynlib_faulting");
    DynamicLibrary library;
    SetLastError(0);
    EXPECT_FALSE(library.Load(path));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(library.ErrorText(), path + ": the file is damaged: a test load of it ended with signal " +
                                       std::to_string(SIGILL) + " (" + strsignal(SIGILL) + ")");
    EXPECT_FALSE(IsLoadedInProcess(path));
}

TEST(DynamicLibraryTest, ALibraryWhoseLoadNeverEndsIsRefusedOnceTheTimeIsOut)
{
    VirtualClock clock;
    const ScopedClock installed(clock);
    std::atomic<bool> done{false};
    // Virtual time passes only while the load waits; the child is still in its constructor.
    std::thread time(
        [&]
        {
            // Each round adds 1000 virtual milliseconds for about 5 real ones, so the limit of 20
            // seconds is reached after 20 rounds, roughly a tenth of a second.
            while (!done)
            {
                clock.Advance(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    const std::string path = ExecutableDirectory() + "/" + SharedLibraryFileName("platform_dynlib_waiting");
    DynamicLibrary library;
    const uint64_t start = clock.NowMilliseconds();
    EXPECT_FALSE(library.Load(path));
    const uint64_t waited = clock.NowMilliseconds() - start;
    // The flag must be set before the join, or the loop would never end. The join must come before
    // the clock and the flag are destroyed, as the thread uses both by reference.
    done = true;
    time.join();
    EXPECT_EQ(library.ErrorText(), path + ": a test load of it did not finish within 20 seconds");
    // Not an exact match: the clock moves in steps of 1000 and may take another step before it is
    // read.
    EXPECT_GE(waited, 20000u);
    EXPECT_FALSE(IsLoadedInProcess(path));
}

TEST(DynamicLibraryTest, FileNameAndProgramDirectory)
{
    // Only the ending is added; there is no "lib" in front.
    EXPECT_EQ(SharedLibraryFileName("zpimpl_troip"), "zpimpl_troip.so");
    const std::string directory = ExecutableDirectory();
    // Stops the test here if the text is empty, because front() and back() need at least one
    // character.
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.front(), '/');
    // FixturePath puts its own slash between directory and file name.
    EXPECT_NE(directory.back(), '/');
}
