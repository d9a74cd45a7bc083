/*
 * Runs ReplaceFile and RecoverReplacedFile on real files in a folder made afresh for each test,
 * and checks that the target holds either the old or the new content whole wherever the
 * replacement stops. A hook set with SetReplacementStepHook is asked before each step: returning
 * false makes the step fail, and ending a forked child there stands for a crash. The hook outlives
 * the call it was set for, so it has to be cleared again. Listing the folder afterwards shows
 * whether a temporary file was left, and further tests cover links, modes, access lists and
 * refused targets.
 */
#include "platform/replacefile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zpPlatform;

namespace
{

namespace fs = std::filesystem;

// The two texts differ in length as well as in values, so a truncated or mixed file equals neither
// of them.
const std::string kOld = "[Preferences]\nAppearance=1\nWireUpdateInterval=0\n";
const std::string kNew = "[Preferences]\nAppearance=2\nWireUpdateInterval=2\n[Proxy]\nKind=manual\n";

std::string Read(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string; the recovery test relies on this to
    // compare a missing file with "".
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, closed at the end of this statement, so the text can be read back
    // as soon as Write returns. A failure to write is not reported here.
    std::ofstream(path, std::ios::binary) << text;
}

const char* Name(ReplacementStep step)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new step. The "?" below is reached only by a value outside the ones listed.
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

// The failure and kill tests loop over this array, so a step that is not listed here is not tried
// by them. Both expect the old content for every step but SyncFolder, the one that comes after the
// rename.
constexpr ReplacementStep kSteps[] = {ReplacementStep::CreateTemporary, ReplacementStep::Write,
                                      ReplacementStep::SyncFile,        ReplacementStep::CloseFile,
                                      ReplacementStep::Rename,          ReplacementStep::SyncFolder};

class ReplaceFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("replacefile-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that ended without TearDown may have left a folder of
        // this name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "Tavrel.conf";
    }
    void TearDown() override
    {
        // A failed ASSERT returns from a test before it can clear its hook. Left in place, the
        // hook would act on the next test's replacements and could refer to locals that no longer
        // exist.
        SetReplacementStepHook({});
        fs::remove_all(folder);
    }

    // Takes in hidden files, links and folders too, so a forgotten temporary file shows up. A set
    // makes the comparison independent of the order in which the folder is listed.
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
        // The child works on a copy of this process's memory but on the same folder: the hook it
        // sets is not seen by the parent, while the files it leaves are.
        const pid_t child = fork();
        if (child == 0)
        {
            SetReplacementStepHook(
                [killed](ReplacementStep step)
                {
                    // _exit runs no destructors and no exit handlers, so nothing in the child can
                    // remove the temporary file on the way out.
                    if (step == killed)
                        _exit(9);
                    return true;
                });
            // Comes back only when the hook never saw the step. The child then ends with 0 instead
            // of 9, and the parent's last check fails.
            ReplaceFile(file.string(), kNew);
            _exit(0);
        }
        int status = 0;
        // These ASSERTs return from this helper only; the calling test goes on to its own checks.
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
        // Only the chosen step fails; the steps before it really run, so there is a temporary file
        // to clean up from Write onwards.
        SetReplacementStepHook([failing](ReplacementStep step) { return step != failing; });
        std::string error;
        const bool replaced = ReplaceFile(file.string(), kNew, &error);
        // Cleared before the checks, so the next round starts without a hook.
        SetReplacementStepHook({});

        // Once renamed, the new content is in place; a folder that cannot be synced changes nothing.
        const bool afterRename = failing == ReplacementStep::SyncFolder;
        EXPECT_EQ(replaced, afterRename) << error;
        EXPECT_EQ(Read(file), afterRename ? kNew : kOld);
        EXPECT_EQ(Names(), std::set<std::string>{"Tavrel.conf"});
        if (!afterRename)
        {
            // A step refused by the hook is reported with the system's text for an I/O error, and
            // the caller gets it through the error argument.
            EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
        }
    }
}

TEST_F(ReplaceFileTest, AKilledReplacementLeavesTheOldOrTheNewFileWhole)
{
    for (const ReplacementStep killed : kSteps)
    {
        SCOPED_TRACE(Name(killed));
        // Each round starts from an empty folder, so what one failed round leaves is not counted
        // against the next.
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        Write(file, kOld);
        ReplaceKilledBefore(killed);
        // Killed before SyncFolder, the child has already renamed, so the new text is in place;
        // killed before any earlier step, it has not touched the old file.
        EXPECT_EQ(Read(file), killed == ReplacementStep::SyncFolder ? kNew : kOld);
        // The file is whole, so nothing is recovered over it, whatever the killed save left,
        // and what it left is gone.
        EXPECT_FALSE(RecoverReplacedFile(file.string()));
        EXPECT_EQ(Read(file), killed == ReplacementStep::SyncFolder ? kNew : kOld);
        EXPECT_EQ(Names(), std::set<std::string>{"Tavrel.conf"});
    }
}

// Each save killed at its rename leaves a temporary file of its own; one recovery removes them
// all, and the user's files beside them stay.
TEST_F(ReplaceFileTest, TheLeftoversOfSavesKilledBeforeTheirRenameBesideAWholeFileAreRemoved)
{
    Write(file, kOld);
    Write(folder / "Tavrel.conf.backup", "the user's");
    for (int crash = 0; crash < 3; ++crash)
        ReplaceKilledBefore(ReplacementStep::Rename);
    // The file, the user's backup and three temporary files make five, which also shows that a
    // later save does not reuse the name of an earlier leftover.
    ASSERT_EQ(Names().size(), 5u);
    EXPECT_FALSE(RecoverReplacedFile(file.string()));
    EXPECT_EQ(Read(file), kOld);
    EXPECT_EQ(Names(), (std::set<std::string>{"Tavrel.conf", "Tavrel.conf.backup"}));
    EXPECT_EQ(Read(folder / "Tavrel.conf.backup"), "the user's");
}

TEST_F(ReplaceFileTest, AFirstSaveKilledBeforeItsRenameIsRecoveredWhenItWroteEverything)
{
    struct Case
    {
        ReplacementStep killed;
        bool recovered;
    };
    // Killed before Write, the temporary file exists but is empty, so there is nothing to recover.
    // Killed before Rename, it holds all of kNew and can become the file.
    for (const Case c : {Case{ReplacementStep::Write, false}, Case{ReplacementStep::Rename, true}})
    {
        SCOPED_TRACE(Name(c.killed));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        ReplaceKilledBefore(c.killed);
        // No old file is written in this test, so recovery has only the leftover to work from.
        ASSERT_FALSE(fs::exists(file));
        EXPECT_EQ(RecoverReplacedFile(file.string()), c.recovered);
        EXPECT_EQ(Read(file), c.recovered ? kNew : "");
        // The leftover is gone either way: renamed into place when it was recovered, removed when
        // it was empty.
        EXPECT_EQ(Names(), c.recovered ? std::set<std::string>{"Tavrel.conf"} : std::set<std::string>{});
    }
}

// Only names that carry the marker are temporary files; every other file is the user's, even one
// named like the file with six letters or digits after it.
TEST_F(ReplaceFileTest, OnlyMarkedLeftoversAreRecoveredAndTheUsersFilesAreNeverTouched)
{
    // Each name misses the pattern in some way: no leading dot, no marker, or, in the last one,
    // the marker followed by four characters where a temporary file has six.
    const std::set<std::string> users = {"Tavrel.conf.backup",  "Tavrel.conf.2024v1",
                                         "TavrelREADME",        "TavrelAb12Cd",
                                         ".Tavrel.conf.Q1w2E3", ".Tavrel.conf.tavrel-save.Ab12"};
    for (const std::string& name : users)
        Write(folder / name, "the user's " + name);
    Write(folder / ".Tavrel.conf.tavrel-save.Ab12Cd", "[Preferences]\nAppearance=1\n");
    // Sets the modification times of the two leftovers with content clearly apart, as the later
    // one is expected to be recovered. The empty one written last is newer still and must not win.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Write(folder / ".Tavrel.conf.tavrel-save.Xy34Zw", kNew);
    Write(folder / ".Tavrel.conf.tavrel-save.Q1w2E3", ""); // an empty one holds nothing

    EXPECT_TRUE(RecoverReplacedFile(file.string()));
    EXPECT_EQ(Read(file), kNew);
    std::set<std::string> expected = users;
    expected.insert("Tavrel.conf");
    // All three marked files are gone, the unused ones included, and the user's six remain.
    EXPECT_EQ(Names(), expected);
    for (const std::string& name : users)
        EXPECT_EQ(Read(folder / name), "the user's " + name);

    // With no leftover of ours, a missing file stays missing whatever else the folder holds.
    fs::remove(file);
    EXPECT_FALSE(RecoverReplacedFile(file.string()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Names(), users);
}

TEST_F(ReplaceFileTest, TheTemporaryFileIsHiddenAndMarked)
{
    Write(file, kOld);
    std::set<std::string> seen;
    SetReplacementStepHook(
        [&](ReplacementStep step)
        {
            // At this step the temporary file has been created and not yet renamed, so the folder
            // holds exactly it and the old file.
            if (step == ReplacementStep::Write)
                seen = Names();
            return true;
        });
    ASSERT_TRUE(ReplaceFile(file.string(), kNew));
    ASSERT_EQ(seen.size(), 2u);
    seen.erase("Tavrel.conf");
    const std::string temporary = *seen.begin();
    // The dot, the 11 characters of the file name, a dot, the 11 of the marker and a last dot make
    // 25; six varying characters bring the whole name to 31.
    EXPECT_EQ(temporary.substr(0, 25), ".Tavrel.conf.tavrel-save.") << temporary;
    EXPECT_EQ(temporary.size(), 31u) << temporary;
}

TEST_F(ReplaceFileTest, OnlyARegularFileTheUserMayWriteIsReplaced)
{
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0666), 0);
    fs::create_directory(folder / "folder");
    Write(folder / "read-only.conf", kOld);
    // The refusal is expected for root as well, whom the system would let write to the file, so it
    // has to follow from the mode bits.
    ASSERT_EQ(chmod((folder / "read-only.conf").c_str(), 0444), 0);
    struct Case
    {
        std::string target; // a link to it is replaced
        std::string error;
    };
    std::vector<Case> cases = {
        {"fifo", "the file is not a regular file"},
        {"folder", "the file is not a regular file"},
        {"read-only.conf", "the file is read-only"},
    };
    // A device node of its own, like /dev/null, so that a fault replaces no node of the system's.
    if (geteuid() == 0)
    {
        // Making a device node needs privileges, so this case is added only when the tests run as
        // root.
        ASSERT_EQ(mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        cases.push_back({"null", "the file is not a regular file"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        const fs::path link = folder / ("link-to-" + c.target);
        // The link's target is relative and resolves within the folder. Each target is tried by
        // its own name and through the link.
        fs::create_symlink(c.target, link);
        struct stat before;
        // lstat looks at the node itself. A replacement by rename would put another inode under
        // the name, which the comparison after the attempts would show.
        ASSERT_EQ(lstat((folder / c.target).c_str(), &before), 0);
        for (const fs::path& path : {folder / c.target, link})
        {
            std::string error;
            EXPECT_FALSE(ReplaceFile(path.string(), kNew, &error));
            EXPECT_EQ(error, c.error);
        }
        struct stat after;
        ASSERT_EQ(lstat((folder / c.target).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(Read(folder / "read-only.conf"), kOld);
    // Each case accounts for its target and one link: 6 names for three cases, 8 with the device
    // node. A leftover temporary file would make it more.
    EXPECT_EQ(Names().size(), 2 * cases.size()) << "nothing left behind";
}

// A POSIX access control list as system.posix_acl_access holds it: the owner may read and write,
// `reader` may read, the group and others nothing.
std::string AccessListWithReader(uid_t reader)
{
    std::string bytes;
    // Appends the low bytes of the value, least significant first, as the attribute stores its
    // numbers: add(2, 4) gives 02 00 00 00.
    auto add = [&](std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // Stands in the id field of the entries that name no particular user or group.
    constexpr std::uint32_t kUndefinedId = 0xffffffff;
    add(2, 4); // version
    // The entries go in ascending order of tag, as the kernel requires. The 0x10 entry is the
    // mask, which a list with a named user must have; with 4 it lets the reader's read permission
    // through.
    const struct
    {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, 6, kUndefinedId},
                   {0x02, 4, reader},
                   {0x04, 0, kUndefinedId},
                   {0x10, 4, kUndefinedId},
                   {0x20, 0, kUndefinedId}};
    for (const auto& entry : entries)
    {
        add(entry.tag, 2);
        add(entry.permissions, 2);
        add(entry.id, 4);
    }
    return bytes;
}

// Gives nothing for an absent attribute, but also for any other failure, such as a value longer
// than the buffer.
std::optional<std::string> Attribute(const fs::path& path, const char* name)
{
    char value[1024];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    // Built with the size, because a value may hold zero bytes, as the access list does.
    return std::string(value, static_cast<std::size_t>(size));
}

TEST_F(ReplaceFileTest, AReplacedFileKeepsItsAccessListAndAttributes)
{
    const std::string accessList = AccessListWithReader(1);
    Write(file, kOld);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(setxattr(file.c_str(), "system.posix_acl_access", accessList.data(), accessList.size(), 0), 0);
    ASSERT_EQ(setxattr(file.c_str(), "user.note", "mine", 4, 0), 0);
    struct stat before;
    // Taken after the list is set, since setting it changes the mode: the group bits then show the
    // mask, turning 0600 into 0640.
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    ASSERT_TRUE(ReplaceFile(file.string(), kNew));
    EXPECT_EQ(Read(file), kNew);
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), accessList);
    EXPECT_EQ(Attribute(file, "user.note"), "mine");
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);

    // A file without a list gets none from the folder's default list.
    ASSERT_EQ(setxattr(folder.c_str(), "system.posix_acl_default", accessList.data(), accessList.size(), 0),
              0);
    const fs::path plain = folder / "plain.conf";
    Write(plain, kOld);
    // The file has just inherited the folder's default list on creation, so it must lose it first.
    // The temporary file made by ReplaceFile inherits one in the same way, and that one must not
    // survive.
    ASSERT_EQ(removexattr(plain.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod(plain.c_str(), 0600), 0);
    ASSERT_TRUE(ReplaceFile(plain.string(), kNew));
    EXPECT_EQ(Attribute(plain, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(fs::status(plain).permissions(), fs::perms(0600));
}

TEST_F(ReplaceFileTest, AReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    Write(file, kOld);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFile(file.string(), kNew));
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits with set-id and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const fs::path link = folder / "link.conf";
    fs::create_symlink(file, link);
    // The old text is written this time, because the file already holds the new one and an
    // unchanged file would prove nothing.
    ASSERT_TRUE(ReplaceFile(link.string(), kOld));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), kOld);

    // A new file is made as any new file of the user: the mode given, less the umask.
    const mode_t previous = umask(027);
    const fs::path created = folder / "new.conf";
    // The umask takes the group's write bit and all bits of others from 0666, which leaves 0640.
    const bool made = ReplaceFile(created.string(), kNew, nullptr, 0666);
    // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
    // test.
    umask(previous);
    ASSERT_TRUE(made);
    ASSERT_EQ(stat(created.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(created), kNew);
}

TEST_F(ReplaceFileTest, AFileInAFolderThatCannotBeWrittenIsAFailureThatSaysWhy)
{
    std::string error;
    // The folder is not created on the way; the message names the step that failed, then the
    // system's reason.
    EXPECT_FALSE(ReplaceFile((folder / "missing-folder" / "Tavrel.conf").string(), kNew, &error));
    EXPECT_EQ(error, "creating the temporary file: No such file or directory");
}

} // namespace
