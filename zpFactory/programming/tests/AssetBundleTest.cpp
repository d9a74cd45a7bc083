// Extracting an asset bundle into its temporary folder: the files it holds, the names and
// sizes it is refused for (with nothing written), damaged archives, and the folder's removal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "ZipBuilder.h"
#include "zpFactory/tempbundle.h"

#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using testing::ElementsAre;
using testing::IsEmpty;
using zpFactory::Testing::MakeZip;
using zpFactory::Testing::ScratchFolder;
using zpFactory::Testing::ZipEntry;

namespace
{

// Error lines of the toolkit's log.
class ErrorLog : public wxLog
{
public:
    // SetActiveTarget returns the target it replaces. The destructor hands that one back, so
    // toolkit messages go to this object for as long as it lives.
    ErrorLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorLog() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<std::string> errors;

protected:
    // Stands in for the base class's handling of a record and does not call it, so nothing is
    // printed and messages of other levels are dropped.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level == wxLOG_Error)
            errors.push_back(msg.utf8_string());
    }

private:
    wxLog* m_previous;
};

// Reads the whole file in binary. A file that can't be opened yields an empty string, so comparing
// with non-empty content also proves that the file exists.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An archive of no entries: its end record alone.
std::vector<unsigned char> EmptyZip()
{
    // A zip end record without a comment is 22 bytes long: the signature "PK" 5 6, then counts,
    // sizes and offsets, here all zero.
    std::vector<unsigned char> bytes(22, 0);
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

// The system's temporary directory is a scratch folder of the test, so that what a bundle
// leaves behind, inside or beside its folder, can be seen.
class AssetBundleTest : public testing::Test
{
protected:
    AssetBundleTest()
    {
        // The value is copied before setenv runs, because setenv may invalidate the pointer from
        // getenv. The flag tells an unset variable from an empty one, so that the destructor
        // restores the right state.
        const char* previous = std::getenv("TMPDIR");
        m_savedTmp = previous ? previous : "";
        m_hadTmp = previous != nullptr;
        // The members are already built when this body runs. A folder chosen in the constructor of
        // bundleFolder would thus still follow the old TMPDIR; the first test checks that it lies
        // under the new one.
        setenv("TMPDIR", (tmp / "tmp").c_str(), 1);
        std::filesystem::create_directories(tmp.Path() / "tmp");
    }
    ~AssetBundleTest() override
    {
        if (m_hadTmp)
            setenv("TMPDIR", m_savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Extracts into a fresh folder and leaves the result in place, so a test can look at what a
    // refused bundle left behind.
    bool Save(const std::vector<unsigned char>& bundle, const zpFactory::BundleLimits& limits = {})
    {
        // Tests call Save in loops. Dropping the previous folder first keeps one round's files out
        // of the next and leaves a single folder to find in the temporary directory.
        bundleFolder.Remove();
        return zpFactory::SaveAssets(bundleFolder.Path(), bundle, limits);
    }
    // Everything the extraction left in the temporary directory, relative to it.
    std::vector<std::string> Left() const
    {
        // The names start at the scratch folder, so the temporary directory itself shows up as
        // "tmp".
        std::vector<std::string> names;
        for (const std::string& name : tmp.Contents())
            names.push_back(name);
        return names;
    }

    // Declared first and so destroyed last: bundleFolder goes while both the scratch folder around
    // it and the log still exist.
    ScratchFolder tmp;
    ErrorLog log;
    zpFactory::TempBundle bundleFolder;

private:
    std::string m_savedTmp;
    bool m_hadTmp = false;
};

TEST_F(AssetBundleTest, FilesAndFoldersAreExtractedIntoAFreshPrivateFolder)
{
    // "sub/" comes before the file inside it, an order the extraction needs. The last name has dot
    // segments that cancel out, so it must land as "boot.img" at the top.
    ASSERT_TRUE(Save(MakeZip({{"firmware.toml", "[bootloader]\n"},
                              {"sub/", ""},
                              {"sub/running.img", std::string(5000, '\x5A')},
                              {"./sub/../boot.img", "boot", true}})));
    const std::filesystem::path folder(bundleFolder.Path().utf8_string());
    EXPECT_EQ(folder.parent_path(), tmp.Path() / "tmp");
    EXPECT_EQ(folder.filename().string().rfind("zpassets", 0), 0u);
    // Equality after masking means mode 0700: the owner has full access, group and others have
    // none.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(Read(folder / "firmware.toml"), "[bootloader]\n");
    EXPECT_EQ(Read(folder / "sub/running.img"), std::string(5000, '\x5A'));
    EXPECT_EQ(Read(folder / "boot.img"), "boot");
    EXPECT_THAT(log.errors, IsEmpty());

    bundleFolder.Remove();
    EXPECT_THAT(Left(), ElementsAre("tmp"));
}

TEST_F(AssetBundleTest, NamesThatAreAbsoluteOrClimbOutAreRefusedBeforeAnythingIsWritten)
{
    // Each name ends outside the folder, or names its parent. "sub/../../x" goes down one level
    // and up two; "a/./../../tmp/x" leaves and then enters a folder called "tmp" beside it.
    for (const std::string& name : {std::string("../x"), std::string("sub/../../x"), std::string("/etc/x"),
                                    std::string("a/./../../tmp/x"), std::string("../"), std::string("..")})
    {
        log.errors.clear();
        // The bad name stands last, behind valid entries. If names were checked one by one while
        // extracting, "firmware.toml" would already be on disk when the refusal came.
        EXPECT_FALSE(Save(MakeZip({{"firmware.toml", "ok"}, {"sub/", ""}, {name, "hostile"}}))) << name;
        EXPECT_THAT(log.errors, ElementsAre("Invalid file name in the assets bundle: \"" + name + "\""))
            << name;
        EXPECT_THAT(
            tmp.Contents(),
            ElementsAre(
                "tmp", "tmp/" + std::filesystem::path(bundleFolder.Path().utf8_string()).filename().string()))
            << name << ": nothing written, inside or outside";
    }
}

TEST_F(AssetBundleTest, BundlesBeyondTheLimitsAreRefusedBeforeAnythingIsWritten)
{
    const zpFactory::BundleLimits limits{1000, 3};
    // 600 + 401 = 1001 bytes: each entry fits by itself and only the sum passes the limit of 1000.
    EXPECT_FALSE(Save(MakeZip({{"a", std::string(600, 'a')}, {"b", std::string(401, 'b')}}), limits));
    EXPECT_THAT(log.errors, ElementsAre("The assets bundle is too large: its contents exceed 1000 bytes."));
    EXPECT_TRUE(std::filesystem::is_empty(bundleFolder.Path().utf8_string()));

    log.errors.clear();
    // Four empty entries add up to 0 bytes, so only the count can be the cause of the refusal.
    EXPECT_FALSE(Save(MakeZip({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}), limits));
    EXPECT_THAT(log.errors, ElementsAre("The assets bundle has more than 3 entries."));
    EXPECT_TRUE(std::filesystem::is_empty(bundleFolder.Path().utf8_string()));

    // Exactly 1000 bytes are accepted, as the limit is inclusive.
    EXPECT_TRUE(Save(MakeZip({{"a", std::string(600, 'a')}, {"b", std::string(400, 'b')}}), limits));
}

TEST_F(AssetBundleTest, DamagedOrEmptyArchivesFail)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bundle;
        std::vector<std::string> errors;
    };
    std::vector<unsigned char> flipped = MakeZip({{"firmware.toml", "content of the file", true}});
    const std::string text(flipped.begin(), flipped.end());
    // The content stands uncompressed in the archive, so find reaches it directly. Flipping the
    // lowest bit turns 'c' into 'b': the structure stays intact and only the checksum disagrees.
    flipped[text.find("content")] ^= 0x01;
    std::vector<unsigned char> truncated = MakeZip({{"firmware.toml", std::string(4000, 'q')}});
    // A zip keeps its end record at the tail, so the front half has none.
    truncated.resize(truncated.size() / 2);
    // An empty error list is an expectation too: these archives must fail through the return value
    // alone, without a line in the log.
    const std::vector<Case> cases = {
        {"not an archive", {'n', 'o', 't', ' ', 'z', 'i', 'p'}, {}},
        {"nothing", {}, {}},
        {"truncated", truncated, {}},
        {"an archive without entries", EmptyZip(), {}},
        {"a checksum error", flipped, {"Failed to read the file \"firmware.toml\" from the assets bundle."}},
    };
    for (const Case& c : cases)
    {
        log.errors.clear();
        EXPECT_FALSE(Save(c.bundle)) << c.what;
        EXPECT_EQ(log.errors, c.errors) << c.what;
    }
}

TEST_F(AssetBundleTest, AFolderListedAfterItsFilesFailsAtTheFirstSuchFile)
{
    // Missing parent folders are not made on the way: "sub/b.img" can't be created before the
    // entry "sub/" has been handled. The single error line shows that the extraction ends there.
    EXPECT_FALSE(Save(MakeZip({{"a.txt", "a"}, {"sub/b.img", "b"}, {"sub/", ""}})));
    const std::string target = bundleFolder.Path().utf8_string() + "/sub/b.img";
    EXPECT_THAT(log.errors,
                ElementsAre("Failed to save assets bundle contents to the file \"" + target + "\"."));
}

TEST_F(AssetBundleTest, LinksAndNamesGivenTwiceAreRefusedBeforeAnythingIsWritten)
{
    // Both names are 13 characters long, so renaming one inside the finished archive leaves its
    // lengths and offsets valid.
    std::vector<unsigned char> twoTomls =
        MakeZip({{"firmware.toml", "[bootloader]\n", true}, {"firmware.tomX", "[other]\n", true}});
    zpFactory::Testing::ReplaceInArchive(twoTomls, "firmware.tomX", "firmware.toml");
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bundle;
        std::string error;
    };
    // The fourth field makes an entry a link, with its content as the target. Names are compared
    // after resolving: "sub/../boot.img" equals "boot.img", and "sub" equals "sub/". The message
    // quotes the later entry as it was spelled.
    const std::vector<Case> cases = {
        {"a link", MakeZip({{"firmware.toml", "ok"}, {"boot.img", "/etc/passwd", false, true}}),
         "The assets bundle holds a symbolic link: \"boot.img\""},
        {"a link to a folder", MakeZip({{"firmware.toml", "ok"}, {"sub", "/etc", false, true}}),
         "The assets bundle holds a symbolic link: \"sub\""},
        {"one name twice", twoTomls, "The assets bundle holds the name \"firmware.toml\" more than once."},
        {"one file by two names", MakeZip({{"boot.img", "a"}, {"sub/", ""}, {"sub/../boot.img", "b"}}),
         "The assets bundle holds the name \"sub/../boot.img\" more than once."},
        {"a file and a folder of one name", MakeZip({{"sub", "a"}, {"sub/", ""}}),
         "The assets bundle holds the name \"sub/\" more than once."},
    };
    for (const Case& c : cases)
    {
        log.errors.clear();
        EXPECT_FALSE(Save(c.bundle)) << c.what;
        EXPECT_THAT(log.errors, ElementsAre(c.error)) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(bundleFolder.Path().utf8_string())) << c.what;
    }
}

TEST_F(AssetBundleTest, AnEntryIsWrittenNoFurtherThanTheSizeItDeclares)
{
    // 4 MiB that compress to a few KiB, declared as 1000 bytes.
    std::vector<unsigned char> bundle = MakeZip(
        {{"firmware.toml", "[bootloader]\n"}, {"big.img", std::string(4u << 20, '\0')}, {"after", "x"}});
    // By the headers the bundle holds 13 + 1000 + 1 = 1014 bytes and passes the 1 MiB limit, so
    // the bound has to hold again while the data is unpacked.
    zpFactory::Testing::DeclareSize(bundle, "big.img", 1000);
    const zpFactory::BundleLimits limits{1u << 20, 16};
    EXPECT_FALSE(Save(bundle, limits));
    EXPECT_THAT(log.errors, ElementsAre("Failed to read the file \"big.img\" from the assets bundle."));
    const std::filesystem::path folder(bundleFolder.Path().utf8_string());
    // A partial file may stay behind, but it holds no more than the declared 1000 bytes.
    EXPECT_LE(std::filesystem::file_size(folder / "big.img"), 1000u);
    EXPECT_FALSE(std::filesystem::exists(folder / "after"));
}

// Data whose checksum holds but that end before the size the headers declare: the entry is cut
// short, and the bundle is not whole.
TEST_F(AssetBundleTest, AnEntryThatEndsBeforeTheSizeItDeclaresFails)
{
    for (const std::string& content : {std::string(5000, 'a'), std::string("short")})
    {
        SCOPED_TRACE(content.size());
        log.errors.clear();
        std::vector<unsigned char> bundle =
            MakeZip({{"firmware.toml", "[bootloader]\n"}, {"short.img", content}, {"after", "x"}});
        // One byte more than the data gives: 5001 for 5000 and 6 for 5. The second case covers
        // content of a few bytes.
        zpFactory::Testing::DeclareSize(bundle, "short.img", static_cast<uint32_t>(content.size() + 1));
        EXPECT_FALSE(Save(bundle));
        EXPECT_THAT(log.errors, ElementsAre("Failed to read the file \"short.img\" from the assets bundle."));
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::path(bundleFolder.Path().utf8_string()) / "after"));
    }
}

} // namespace
