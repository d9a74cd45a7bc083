// Reading a file the user names: only a regular file, never waiting on it, never past a limit,
// and every refusal names the file and why.

#include "platform/readfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace zpPlatform;

namespace
{

class ReadFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The reason of the refusal; nothing when the file was read.
    static std::optional<std::string> Refusal(const std::string& path, size_t limit)
    {
        try
        {
            ReadRegularFile(path, limit);
            return std::nullopt;
        }
        catch (const FileReadError& e)
        {
            EXPECT_EQ(e.Path(), path);
            EXPECT_EQ(std::string(e.what()), path + ": " + e.Reason());
            return e.Reason();
        }
    }

    std::string folder =
        testing::TempDir() + "readfile-" + testing::UnitTest::GetInstance()->current_test_info()->name();
};

} // namespace

TEST_F(ReadFileTest, ARegularFileIsReadWholeUpToItsLimit)
{
    const std::string path = Write("ten", "0123456789");
    EXPECT_EQ(ReadRegularFile(path, 10), "0123456789");
    EXPECT_EQ(ReadRegularFile(path, 1000), "0123456789");
    EXPECT_EQ(ReadRegularFile(Write("empty", ""), 10), "");
    EXPECT_EQ(ReadRegularFileBytes(path, 10).size(), 10u);
    EXPECT_EQ(Refusal(path, 9), "File is larger than 9 bytes");
    EXPECT_EQ(Refusal(path, 0), "File is larger than 0 bytes");
    // A link to a regular file is that file.
    std::filesystem::create_symlink(path, folder + "/link");
    EXPECT_EQ(ReadRegularFile(folder + "/link", 10), "0123456789");
    // Only the start, of a file longer or shorter than it.
    EXPECT_EQ(ReadRegularFileStart(path, 4), "0123");
    EXPECT_EQ(ReadRegularFileStart(path, 40), "0123456789");
}

TEST_F(ReadFileTest, WhatIsNotARegularFileIsRefusedAtOnceWithTheSystemsReason)
{
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/folder");
    std::filesystem::create_symlink(folder + "/nowhere", folder + "/dangling");
    std::filesystem::create_symlink("/dev/zero", folder + "/zero");
    struct Case
    {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "No such file or directory"},
        {"dangling", "No such file or directory"},
        {"folder", "Is a directory"},
        // Opened without a writer on the other end, which would block for ever, and not read.
        {"fifo", "Not a regular file"},
        // Read whole, it would fill the memory.
        {"zero", "Not a regular file"},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder + "/" + c.name;
        EXPECT_EQ(Refusal(path, 1 << 20), c.reason) << c.name;
        EXPECT_THROW(ReadRegularFileStart(path, 4), FileReadError) << c.name;
        EXPECT_THROW(::close(OpenRegularFile(path)), FileReadError) << c.name;
    }
    // The tests may run as root, whom no file mode keeps out.
    const std::string locked = Write("locked", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (::geteuid() != 0)
    {
        EXPECT_EQ(Refusal(locked, 10), "Permission denied");
    }
}

TEST_F(ReadFileTest, AnOpenedFileBlocksAgainAndIsNotInherited)
{
    const int fd = OpenRegularFile(Write("data", "abc"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[4] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 3);
    EXPECT_STREQ(bytes, "abc");
    ::close(fd);
}

// A file whose size and content disagree is not read as if it were whole.
TEST_F(ReadFileTest, AFileThatReadsOtherThanItsSizeSaysIsRefused)
{
    struct Case
    {
        const char* path;
        const char* what;
    };
    const Case cases[] = {
        // Its size is 0; it reads as lines about this process.
        {"/proc/self/status", "reads more than its size"},
        // Its size is a page; it reads as a few bytes, as a file cut while it is read does.
        {"/sys/devices/system/cpu/online", "reads less than its size"},
    };
    for (const Case& c : cases)
    {
        struct stat status = {};
        if (::stat(c.path, &status) != 0)
        {
            ADD_FAILURE() << c.path << " is missing";
            continue;
        }
        EXPECT_EQ(Refusal(c.path, 1 << 20), "File changed while it was read") << c.what;
        EXPECT_THROW(ReadRegularFileBytes(c.path, 1 << 20), FileReadError) << c.what;
    }
}
