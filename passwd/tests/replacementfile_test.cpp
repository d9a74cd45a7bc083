// The steps of putting a new password file in place, each made to fail or to meet another
// process's work at its moment, through the whole tool.

#include "AppendOnlyFolder.h"
#include "replacementfile.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace TroipPasswd
{
namespace
{

namespace fs = std::filesystem;

// Ends in a newline, so an entry added by the tool starts directly behind these bytes; the size
// checked after the in-place rewrite counts on that.
const std::string kContent = "# users of the lab server\n"
                             "alice:$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW\n";

// A file that cannot be opened reads as an empty string, so a lost file shows up as a difference
// from the expected content.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Outcome
{
    int exitCode;
    std::string out;
    std::string err;
};

// Gives each test a new folder of its own, so that Entries can show whether a run left anything
// beside the password file.
class ReplacementStepTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/troip-passwd-steps-XXXXXX";
        // mkdtemp writes the final name into the array, which therefore has to be writable.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_file = (m_folder / "pw").string();
    }
    void TearDown() override
    {
        // The hook lives outside the fixture and may hold pointers into the test, so it is emptied
        // before they go.
        SetReplacementStepHook({});
        fs::remove_all(m_folder);
    }

    // Runs the tool inside this process, which is what lets the hook reach its steps. The program
    // name is inserted before the pointers are taken, because a later insertion could move the
    // strings they point to.
    Outcome Run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "troip-passwd");
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out;
        std::ostringstream err;
        const int exitCode = RunTool(static_cast<int>(argv.size()), argv.data(), out, err);
        return {exitCode, out.str(), err.str()};
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make them comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
    std::string m_file;
};

TEST_F(ReplacementStepTest, ACreationNeverPutsItsFileOverOneMadeMeanwhile)
{
    // Another run of the tool, or the user, makes the file just before this one renames its own.
    SetReplacementStepHook(
        [this](ReplacementStep step)
        {
            // The hook is called before the step is carried out, and true lets the step go on.
            if (step == ReplacementStep::Rename)
                WriteBytes(m_file, kContent);
            return true;
        });
    // The file does not exist when the run starts, so the refusal must come from the rename step
    // itself and not from an earlier look at the path.
    const Outcome outcome = Run({"-c", m_file, "carol", "x"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Not recreating already existing password file \"" + m_file + "\".\n");
    EXPECT_EQ(ReadBytes(m_file), kContent);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"pw"}));
}

TEST_F(ReplacementStepTest, AStepThatFailsLeavesTheFileAsItWasAndNothingBeside)
{
    struct Case
    {
        ReplacementStep step;
        std::string err;
    };
    const Case cases[] = {
        {ReplacementStep::Write, "troip-passwd: I/O error writing the password file\n"},
        {ReplacementStep::Sync, "troip-passwd: I/O error flushing the password file\n"},
        {ReplacementStep::Close, "Failed to close password file \"<file>\".\n"},
        {ReplacementStep::Rename, "Failed to replace password file \"<file>\".\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.step));
        WriteBytes(m_file, kContent);
        // Returning false makes just the step of this case fail. The earlier steps have been done
        // by then, so a temporary file may have to be cleaned up.
        SetReplacementStepHook([&c](ReplacementStep step) { return step != c.step; });
        const Outcome outcome = Run({m_file, "carol", "x"});
        std::string err = c.err;
        if (const std::size_t at = err.find("<file>"); at != std::string::npos)
            err.replace(at, 6, m_file);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, err);
        EXPECT_EQ(ReadBytes(m_file), kContent);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"pw"}));
    }
}

TEST_F(ReplacementStepTest, AFileNoNewFileCanBeMadeBesideIsRewrittenInPlace)
{
    WriteBytes(m_file, kContent);
    struct stat before;
    ASSERT_EQ(stat(m_file.c_str(), &before), 0);
    // With no temporary file to rename, the tool has to fall back to writing into the existing
    // file.
    SetReplacementStepHook([](ReplacementStep step) { return step != ReplacementStep::CreateTemporary; });
    const Outcome outcome = Run({"-q", m_file, "carol", "x"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    const std::string after = ReadBytes(m_file);
    EXPECT_EQ(after.substr(0, kContent.size() + 6), kContent + "carol:");
    // 6 characters for "carol:", 60 for a bcrypt hash and 1 for the newline. The salt makes the
    // hash differ between runs, so only its length can be checked.
    EXPECT_EQ(after.size(), kContent.size() + 6 + 60 + 1);
    struct stat status;
    ASSERT_EQ(stat(m_file.c_str(), &status), 0);
    // The same inode shows that the file was rewritten; a rename would have brought in a new one.
    EXPECT_EQ(status.st_ino, before.st_ino);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"pw"}));

    // A removal shortens the file in place.
    EXPECT_EQ(Run({"-qD", m_file, "carol"}).exitCode, 0);
    // The hook is still set, so this run also wrote in place. Bytes left over behind the new,
    // shorter end would show here.
    EXPECT_EQ(ReadBytes(m_file), kContent);
}

// A rename over an append-only file would drop the bytes it keeps, and a new file with its flag
// could be neither filled nor removed again.
TEST_F(ReplacementStepTest, AnAppendOnlyFileIsNeverReplaced)
{
    // Has to come before the file is written, because it may mount a file system over the folder
    // and hide what was there.
    const std::string unavailable = Testing::MakeAppendOnlyCapable(m_folder);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    // The destructor also runs when an ASSERT returns early, and before TearDown, which could not
    // delete a file that is still append-only or a folder that is still a mount point.
    struct ReleaseFolder
    {
        const fs::path& folder;
        ~ReleaseFolder() { Testing::Release(folder); }
    } release{m_folder};
    WriteBytes(m_file, kContent);
    // The flag comes after the content, since WriteBytes truncates and an append-only file does
    // not allow that.
    ASSERT_TRUE(Testing::SetAppendOnly(m_file, true));

    ReplacementFile replacement;
    EXPECT_FALSE(replacement.Open(m_file));
    EXPECT_EQ(ReadBytes(m_file), kContent);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"pw"}));
}

} // namespace
} // namespace TroipPasswd
