#include "platform/replacefile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

using namespace zpPlatform;

namespace
{

namespace fs = std::filesystem;

const std::string kOld = "[Preferences]\nAppearance=1\nWireUpdateInterval=0\n";
const std::string kNew = "[Preferences]\nAppearance=2\nWireUpdateInterval=2\n[Proxy]\nKind=manual\n";

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

const char* Name(ReplacementStep step)
{
    switch (step)
    {
    case ReplacementStep::CreateTemporary:
        return "CreateTemporary";
    case ReplacementStep::Write:
        return "Write";
    case ReplacementStep::SyncFile:
        return "SyncFile";
    case ReplacementStep::CloseFile:
        return "CloseFile";
    case ReplacementStep::Rename:
        return "Rename";
    case ReplacementStep::SyncFolder:
        return "SyncFolder";
    }
    return "?";
}

constexpr ReplacementStep kSteps[] = {ReplacementStep::CreateTemporary, ReplacementStep::Write,
                                      ReplacementStep::SyncFile,        ReplacementStep::CloseFile,
                                      ReplacementStep::Rename,          ReplacementStep::SyncFolder};

class ReplaceFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("replacefile-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "Tavrel.conf";
    }
    void TearDown() override
    {
        SetReplacementStepHook({});
        fs::remove_all(folder);
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Runs a replacement in a child process that is killed (it ends at once, as on SIGKILL, with
    // no clean-up of any kind) just before the step.
    void ReplaceKilledBefore(ReplacementStep killed)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            SetReplacementStepHook(
                [killed](ReplacementStep step)
                {
                    if (step == killed)
                        _exit(9);
                    return true;
                });
            ReplaceFile(file.string(), kNew);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 9) << "the replacement reached the step";
    }

    fs::path folder;
    fs::path file;
};

TEST_F(ReplaceFileTest, AFailureAtAnyStepLeavesTheOldFileWholeAndNothingBehind)
{
    for (const ReplacementStep failing : kSteps)
    {
        SCOPED_TRACE(Name(failing));
        Write(file, kOld);
        SetReplacementStepHook([failing](ReplacementStep step) { return step != failing; });
        std::string error;
        const bool replaced = ReplaceFile(file.string(), kNew, &error);
        SetReplacementStepHook({});

        // Once renamed, the new content is in place; a folder that cannot be synced changes nothing.
        const bool afterRename = failing == ReplacementStep::SyncFolder;
        EXPECT_EQ(replaced, afterRename) << error;
        EXPECT_EQ(Read(file), afterRename ? kNew : kOld);
        EXPECT_EQ(Names(), std::set<std::string>{"Tavrel.conf"});
        if (!afterRename)
        {
            EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
        }
    }
}

TEST_F(ReplaceFileTest, AKilledReplacementLeavesTheOldOrTheNewFileWhole)
{
    for (const ReplacementStep killed : kSteps)
    {
        SCOPED_TRACE(Name(killed));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        Write(file, kOld);
        ReplaceKilledBefore(killed);
        EXPECT_EQ(Read(file), killed == ReplacementStep::SyncFolder ? kNew : kOld);
        // The file is whole, so nothing is recovered over it, whatever the killed save left.
        EXPECT_FALSE(RecoverReplacedFile(file.string()));
        EXPECT_EQ(Read(file), killed == ReplacementStep::SyncFolder ? kNew : kOld);
    }
}

TEST_F(ReplaceFileTest, AFirstSaveKilledBeforeItsRenameIsRecoveredWhenItWroteEverything)
{
    struct Case
    {
        ReplacementStep killed;
        bool recovered;
    };
    for (const Case c : {Case{ReplacementStep::Write, false}, Case{ReplacementStep::Rename, true}})
    {
        SCOPED_TRACE(Name(c.killed));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        ReplaceKilledBefore(c.killed);
        ASSERT_FALSE(fs::exists(file));
        EXPECT_EQ(RecoverReplacedFile(file.string()), c.recovered);
        EXPECT_EQ(Read(file), c.recovered ? kNew : "");
        EXPECT_EQ(Names(), c.recovered ? std::set<std::string>{"Tavrel.conf"} : std::set<std::string>{});
    }
}

// The toolkit's own save removed the file before it renamed its temporary file into place; one
// killed in between left only the temporary file, named after the file without its extension.
TEST_F(ReplaceFileTest, TheNewestLeftoverOfADeleteThenRenameSaveTakesTheMissingFilesPlace)
{
    Write(folder / "TavrelAb12Cd", "[Preferences]\nAppearance=1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Write(folder / "TavrelXy34Zw", kNew);
    Write(folder / "Tavrel.conf.Q1w2E3", ""); // an empty one holds nothing
    Write(folder / "Tavrel-notes.txt", "not a temporary file");
    Write(folder / "TavrelAb12", "a different name");

    EXPECT_TRUE(RecoverReplacedFile(file.string()));
    EXPECT_EQ(Read(file), kNew);
    EXPECT_EQ(Names(), (std::set<std::string>{"Tavrel.conf", "Tavrel-notes.txt", "TavrelAb12"}));
}

TEST_F(ReplaceFileTest, AReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    Write(file, kOld);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFile(file.string(), kNew));
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const fs::path link = folder / "link.conf";
    fs::create_symlink(file, link);
    ASSERT_TRUE(ReplaceFile(link.string(), kOld));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), kOld);

    // A new file is made as any new file of the user: the mode given, less the umask.
    const mode_t previous = umask(027);
    const fs::path created = folder / "new.conf";
    const bool made = ReplaceFile(created.string(), kNew, nullptr, 0666);
    umask(previous);
    ASSERT_TRUE(made);
    ASSERT_EQ(stat(created.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(created), kNew);
}

TEST_F(ReplaceFileTest, AFileInAFolderThatCannotBeWrittenIsAFailureThatSaysWhy)
{
    std::string error;
    EXPECT_FALSE(ReplaceFile((folder / "missing-folder" / "Tavrel.conf").string(), kNew, &error));
    EXPECT_EQ(error, "creating the temporary file: No such file or directory");
}

} // namespace
