/*
 * Checks the settings store against real files in a folder named after the running test: what
 * reaches the disk and when, and what becomes of damaged, read-only or unreadable files. A test
 * prepares the file, opens the store on it and writes, then compares the file's bytes, the
 * folder's listing and the captured log. Failures are staged through the replacement step hook,
 * which is asked at the steps of a save and makes one fail by returning false. Values are often
 * read back through a second store, which can know them only from the disk.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "WindowTest.h"
#include "platform/replacefile.h"
#include "zpCConfigStore.h"

namespace
{

using WindowTest::ReadFile;

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file when
    // the function returns. Opening it this way also empties a file that was already there.
    std::ofstream(path) << text;
}

// Added to failed expectations, so that a wrong count also shows what was logged.
std::string LogText()
{
    std::string text;
    for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
        text += entry.text.utf8_string() + "\n";
    return text;
}

class ConfigStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name keeps the tests out of each other's files. Tests that run several cases
        // share this one folder between the cases and clean up between them themselves.
        folder = WindowTest::TestHome() + "/store-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        path = folder + "/Tavrel.conf";
        WindowTest::ClearLog();
    }
    // The hook is not part of the fixture and would outlast it. The one set by CountSaves holds a
    // pointer to the fixture, so it has to be gone before the fixture is.
    void TearDown() override { zpPlatform::SetReplacementStepHook({}); }
    std::unique_ptr<zpCConfigStore> Open() { return zpCConfigStore::OpenFile("Tavrel", "Zephlon", path); }

    // Counts the saves from here on: each puts a whole new file in place with one rename.
    void CountSaves()
    {
        zpPlatform::SetReplacementStepHook(
            [this](zpPlatform::ReplacementStep step)
            {
                // The comparison adds 1 at the rename and 0 at other steps. Returning true lets
                // the step go ahead, so counting does not disturb the save.
                saves += step == zpPlatform::ReplacementStep::Rename;
                return true;
            });
    }

    // A set compares whole and does not depend on the order in which the folder is listed. A
    // temporary file left behind therefore fails a test just as a missing file does.
    std::set<std::string> FolderContents() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string folder;
    std::string path;
    int saves = 0;
};

TEST_F(ConfigStoreTest, ABatchOfChangesIsOneSaveAndWritingWhatIsStoredIsNone)
{
    auto store = Open();
    // Written before the counting starts: the batch needs a stored entry to delete, and the save
    // made here must not be in the count.
    store->Write("MainWindow/LastProfile", wxString("/p/old.xtr"));
    CountSaves();
    {
        zpCConfigStore::Batch batch(store.get());
        store->Write("Preferences/WireUpdateInterval", 2L);
        {
            zpCConfigStore::Batch inner(store.get());
            store->Write("Preferences/Appearance", 1L);
        }
        store->DeleteEntry("MainWindow/LastProfile");
        EXPECT_EQ(saves, 0) << "the outermost batch saves";
        // The entry is already deleted in the store but still in the file, which shows that the
        // batch held back the deletion as well as the writes.
        EXPECT_NE(ReadFile(path).find("LastProfile=/p/old.xtr"), std::string::npos);
    }
    EXPECT_EQ(saves, 1);
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("WireUpdateInterval=2"), std::string::npos);
    EXPECT_NE(saved.find("Appearance=1"), std::string::npos);
    EXPECT_EQ(saved.find("LastProfile"), std::string::npos);

    store->Write("Preferences/Appearance", 1L);
    // Text is given here where a number was stored. Both appear in the file as the same "2", so it
    // is no change and causes no save.
    store->Write("Preferences/WireUpdateInterval", wxString("2"));
    EXPECT_EQ(saves, 1) << "nothing changed";
    store->Write("Preferences/Appearance", 2L);
    EXPECT_EQ(saves, 2);
}

// A crash at any step is the replacement's own test; here the store does not forget a change
// it could not save.
TEST_F(ConfigStoreTest, ASaveThatFailsAtAnyStepLeavesTheFileWholeAndIsDoneWithTheNextChange)
{
    using zpPlatform::ReplacementStep;
    for (const ReplacementStep failing :
         {ReplacementStep::CreateTemporary, ReplacementStep::Write, ReplacementStep::SyncFile,
          ReplacementStep::CloseFile, ReplacementStep::Rename})
    {
        SCOPED_TRACE(static_cast<int>(failing));
        // The rounds use the same path, so the settings saved in the round before have to go
        // first.
        std::remove(path.c_str());
        WindowTest::ClearLog();
        auto store = Open();
        // This save succeeds and gives the failing ones a whole file that they must leave as it
        // is.
        store->Write("Preferences/WireUpdateInterval", 0L);
        const std::string before = ReadFile(path);

        zpPlatform::SetReplacementStepHook([failing](ReplacementStep step) { return step != failing; });
        store->Write("Preferences/Appearance", 2L);
        store->Write("Preferences/WireUpdateInterval", 1L);
        zpPlatform::SetReplacementStepHook({});
        EXPECT_EQ(ReadFile(path), before);
        // A temporary file made before the failing step must be gone too, whichever step it was.
        EXPECT_EQ(FolderContents(), std::set<std::string>{"Tavrel.conf"});
        // Two writes failed in a row, but the user is told once.
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "cannot be saved"), 1);

        // The hook is cleared by now, so this save succeeds, and it has to carry the two earlier
        // changes along. The store is then closed, so that the values checked below come from the
        // file.
        store->Write("MainWindow/LastBitfile", wxString("a.bit"));
        store.reset();
        auto reopened = Open();
        EXPECT_EQ(reopened->ReadLong("Preferences/Appearance", -1), 2);
        EXPECT_EQ(reopened->ReadLong("Preferences/WireUpdateInterval", -1), 1);
        EXPECT_EQ(reopened->Read("MainWindow/LastBitfile", ""), "a.bit");
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
    }
}

TEST_F(ConfigStoreTest, SettingsLeftOnlyInTheTemporaryFileOfAKilledSaveAreKept)
{
    // The name is that of a save's temporary file: a dot, the name of the settings file, a fixed
    // middle part and six characters. With no Tavrel.conf beside it, it holds the only settings
    // there are, so opening the store must read it and leave them under the proper name.
    WriteFile(folder + "/.Tavrel.conf.tavrel-save.Q7w2Rt",
              "[Preferences]\nAppearance=2\nWireUpdateInterval=0\n");
    auto store = Open();
    EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 2);
    EXPECT_EQ(store->ReadLong("Preferences/WireUpdateInterval", -1), 0);
    EXPECT_EQ(FolderContents(), std::set<std::string>{"Tavrel.conf"});
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

// A save killed at its rename leaves its temporary file beside settings that are whole: the next
// start keeps the settings and removes what the save left.
TEST_F(ConfigStoreTest, TheTemporaryFileOfASaveKilledBesideWholeSettingsIsRemovedAtTheNextStart)
{
    WriteFile(path, "[Preferences]\nAppearance=1\n");
    // The two files disagree on Appearance, so the 1 read below shows that the whole settings won
    // over the leftover.
    WriteFile(folder + "/.Tavrel.conf.tavrel-save.Q7w2Rt", "[Preferences]\nAppearance=2\n");
    auto store = Open();
    EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 1);
    EXPECT_EQ(FolderContents(), std::set<std::string>{"Tavrel.conf"});
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

// Files of the user's beside the settings, named like the file and six letters or digits, are
// no leftovers of a save: a start without settings neither takes them for the settings nor
// removes them.
TEST_F(ConfigStoreTest, TheUsersOwnFilesInTheFolderAreNeverTouched)
{
    const std::set<std::string> users = {"Tavrel.conf.backup", "Tavrel.conf.2024v1", "TavrelREADME"};
    for (const std::string& name : users)
        WriteFile(folder + "/" + name, "[Preferences]\nAppearance=2\n");
    {
        auto store = Open();
        // The default comes back. A 2 would mean that one of the user's files had been read as the
        // settings.
        EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), -1) << "the settings start anew";
        store->Write("Preferences/Appearance", 1L);
    }
    // The write above created the settings file, so it joins the user's three files in the
    // expected listing.
    std::set<std::string> expected = users;
    expected.insert("Tavrel.conf");
    EXPECT_EQ(FolderContents(), expected);
    for (const std::string& name : users)
        EXPECT_EQ(ReadFile(folder + "/" + name), "[Preferences]\nAppearance=2\n") << name;
}

// The file is read while the store is still open, so a change must reach the disk without a flush
// or the closing of the store.
TEST_F(ConfigStoreTest, EveryChangeIsOnDiskAtOnce)
{
    auto store = Open();
    store->Write("Preferences/WireUpdateInterval", 2L);
    EXPECT_NE(ReadFile(path).find("WireUpdateInterval=2"), std::string::npos);
    store->Write("MainWindow/LastBitfile", wxString("a.bit"));
    EXPECT_NE(ReadFile(path).find("LastBitfile=a.bit"), std::string::npos);
    store->DeleteEntry("MainWindow/LastBitfile");
    EXPECT_EQ(ReadFile(path).find("LastBitfile"), std::string::npos);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(ConfigStoreTest, DamagedFileKeepsItsReadableKeysAndACopyAndSaysSoOnce)
{
    // The second line lacks its closing bracket. The key before it and the group after it must
    // still be read; what becomes of WireUpdateInterval, which follows the broken line, is not
    // checked.
    const std::string damaged = "AllowMultipleInstances=1\n[Preferences\nWireUpdateInterval=2\n"
                                "[MainWindow]\nLastProfile=/p/x.xtr\n";
    WriteFile(path, damaged);
    auto store = Open();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "is damaged"), 1);
    EXPECT_TRUE(store->ReadBool("AllowMultipleInstances", false));
    EXPECT_EQ(store->Read("MainWindow/LastProfile", ""), "/p/x.xtr");

    store->Write("Preferences/Appearance", 1L);
    // The second save matters: it must not replace the copy of the damaged file with the file as
    // the first save rewrote it.
    store->Write("Preferences/Appearance", 2L);
    EXPECT_EQ(ReadFile(path + ".damaged"), damaged) << "the original survives the rewrite";
    const std::string rewritten = ReadFile(path);
    EXPECT_NE(rewritten.find("AllowMultipleInstances=1"), std::string::npos);
    EXPECT_NE(rewritten.find("LastProfile=/p/x.xtr"), std::string::npos);
    EXPECT_NE(rewritten.find("Appearance=2"), std::string::npos);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
}

// The toolkit writes each line up to its first NUL, so a NUL read from the file used to take the
// line's end with it on the next save and join the following line to the value: the group after
// it, and every setting in that group, was gone at the next start.
TEST_F(ConfigStoreTest, NulCharactersInTheFileAreReadAsReplacementsAndKeepTheLinesApart)
{
    using namespace std::string_literals;
    // These three bytes are U+FFFD, the replacement character, in UTF-8.
    const wxString replaced = wxString::FromUTF8("x\xEF\xBF\xBDy");
    // The s suffix keeps the whole length of each literal, where a plain C string would end at the
    // first NUL. The originals are a bare value, a value whose quote is never closed, a last line
    // without a line end, and one that ends in a second NUL.
    for (const std::string& original :
         {"[A]\nk=x\0y\n[B]\nW=1\n"s, "[A]\nk = \"x\0y\n[B]\nW=1\n"s, "[A]\nk=x\0y"s, "[A]\nk=x\0y\0"s})
    {
        SCOPED_TRACE(testing::PrintToString(original));
        WindowTest::ClearLog();
        std::remove((path + ".damaged").c_str());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
        auto store = Open();
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "is damaged"), 1);
        store->Write("C/Written", 1234L);
        store.reset();

        EXPECT_EQ(ReadFile(path + ".damaged"), original) << "the original survives the rewrite";
        auto reopened = Open();
        EXPECT_EQ(reopened->ReadLong("C/Written", -1), 1234);
        // The value is checked only where no quote was left open. StartsWith is used because the
        // last original has another NUL after the y, so more may follow the replaced text.
        if (original.find('"') == std::string::npos)
        {
            EXPECT_TRUE(reopened->Read("A/k", "").StartsWith(replaced));
        }
        // The two originals with a second group must still have it after the rewrite, with W as a
        // setting of its own and not as part of the value before it.
        if (original.find("[B]") != std::string::npos)
        {
            EXPECT_EQ(reopened->ReadLong("B/W", -1), 1);
        }
    }
}

std::string Utf16(const std::string& ascii, bool bigEndian)
{
    // The text starts with the byte order mark, and each ASCII character then takes two bytes: "A"
    // becomes 00 41 in big-endian order and 41 00 in little-endian. The braces make a string of
    // exactly two characters, so the zero byte is not taken for an end.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// The copy of a damaged file is what keeps the user's bytes: it goes to a name no earlier copy
// has, and a file of which no copy can be made is not rewritten at all.
TEST_F(ConfigStoreTest, ADamagedFileIsCopiedBesideEarlierCopiesOrNotRewrittenAtAll)
{
    using namespace std::string_literals;
    const std::string withNul = "[A]\nk=x\0y\n[B]\nW=1\n"s;
    const std::string older = "[Older]\nKept=1\n";
    const std::string noCopy =
        "no copy of the file can be kept beside it. Settings are used for this session only "
        "and the file is left unchanged.";
    const std::string cannotMove = "it cannot be moved aside to \"" + path +
                                   ".damaged\". Settings are used for this session only and the file is left "
                                   "unchanged.";
    // Holds the settings file and the hundred names a copy may have: number 0 gives
    // "Tavrel.conf.damaged", and 1 to 99 give "Tavrel.conf.damaged.1" to "Tavrel.conf.damaged.99".
    // With all of them present, there is no name left for another copy.
    std::set<std::string> everyCopyName = {"Tavrel.conf"};
    for (int number = 0; number < 100; ++number)
        everyCopyName.insert("Tavrel.conf.damaged" + (number == 0 ? "" : "." + std::to_string(number)));
    struct Case
    {
        std::string what;
        std::string original;
        std::function<void()> before;  // what lies beside the file
        std::string copy;              // the name the copy has, empty when none can be made
        std::set<std::string> besides; // the files beside it afterwards
        // The default lets the cases in which a copy is made leave this member out.
        std::string refused = {};      // the box's text when no copy can be made
    };
    // Building the table touches no file. Each case's preparation runs in the loop below, after
    // the folder has been emptied and the damaged file written. A name taken by a folder or by
    // other content is passed over, while a copy that already holds the same bytes serves again
    // and no second one is made.
    const std::vector<Case> cases = {
        {"a free name", withNul, [] {}, "Tavrel.conf.damaged", {"Tavrel.conf", "Tavrel.conf.damaged"}},
        {"a read-only older copy",
         withNul,
         [&]
         {
             WriteFile(path + ".damaged", older);
             chmod((path + ".damaged").c_str(), 0444);
         },
         "Tavrel.conf.damaged.1",
         {"Tavrel.conf", "Tavrel.conf.damaged", "Tavrel.conf.damaged.1"}},
        {"two writable older copies",
         withNul,
         [&]
         {
             // The first free number is used: with ".damaged" and ".damaged.1" taken, the copy
             // becomes ".damaged.2". That the older copies could be overwritten makes no
             // difference.
             WriteFile(path + ".damaged", older);
             WriteFile(path + ".damaged.1", older);
         },
         "Tavrel.conf.damaged.2",
         {"Tavrel.conf", "Tavrel.conf.damaged", "Tavrel.conf.damaged.1", "Tavrel.conf.damaged.2"}},
        {"a folder of that name",
         withNul,
         [&] { wxFileName::Mkdir(path + ".damaged", 0700); },
         "Tavrel.conf.damaged.1",
         {"Tavrel.conf", "Tavrel.conf.damaged", "Tavrel.conf.damaged.1"}},
        {"a copy made at an earlier start",
         withNul,
         [&] { std::ofstream(path + ".damaged", std::ios::binary) << withNul; },
         "Tavrel.conf.damaged",
         {"Tavrel.conf", "Tavrel.conf.damaged"}},
        {"no copy can be made",
         withNul,
         []
         {
             // Making the copy goes through the same replacement steps as a save, so a refused
             // rename prevents it.
             zpPlatform::SetReplacementStepHook([](zpPlatform::ReplacementStep step)
                                                { return step != zpPlatform::ReplacementStep::Rename; });
         },
         "",
         {"Tavrel.conf"},
         noCopy},
        {"not UTF-8 beside an older copy",
         Utf16("[A]\nk=1\n", false),
         [&] { WriteFile(path + ".damaged", older); },
         "Tavrel.conf.damaged.1",
         {"Tavrel.conf", "Tavrel.conf.damaged", "Tavrel.conf.damaged.1"}},
        {"not UTF-8 with every copy name taken", Utf16("[A]\nk=1\n", false),
         [&]
         {
             // The settings file is skipped because the loop has already written the damaged
             // original there. Such a file is moved aside whole, and here no name is left to move
             // it to.
             for (const std::string& name : everyCopyName)
                 if (name != "Tavrel.conf")
                     WriteFile(folder + "/" + name, older);
         },
         "", everyCopyName, cannotMove},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearLog();
        // A hook set by an earlier case would otherwise still act on this one.
        zpPlatform::SetReplacementStepHook({});
        std::filesystem::remove_all(folder);
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        std::ofstream(path, std::ios::binary) << c.original;
        c.before();
        {
            auto store = Open();
            // The rest of the case makes no sense if the damage went unnoticed, so the test ends
            // here in that event.
            ASSERT_EQ(WindowTest::CountLog(wxLOG_Error, "is damaged"), 1) << LogText();
            if (c.copy.empty())
            {
                EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.refused), 1) << LogText();
                EXPECT_FALSE(store->IsWritable());
            }
            else
            {
                // The closing quote is part of the text looked for, so a message naming
                // "Tavrel.conf.damaged.1" does not pass for one naming "Tavrel.conf.damaged".
                EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "kept as \"" + folder + "/" + c.copy + "\""), 1)
                    << "the box names the copy made: " << LogText();
            }
            // From here on nothing prevents a save from outside. If the file stays unchanged where
            // no copy could be made, it is because the store itself refuses to rewrite it.
            zpPlatform::SetReplacementStepHook({});
            store->Write("C/Written", 1234L);
        }
        // Compared after the store is closed, so that anything its destruction leaves in the
        // folder is seen too.
        EXPECT_EQ(FolderContents(), c.besides);
        if (c.copy.empty())
        {
            EXPECT_EQ(ReadFile(path), c.original) << "not rewritten without a copy";
        }
        else
        {
            EXPECT_EQ(ReadFile(folder + "/" + c.copy), c.original);
            EXPECT_NE(ReadFile(path).find("Written=1234"), std::string::npos);
        }
        // What remains are the older copies. The copy of this case was compared with the original
        // above, and a folder has no text to compare.
        for (const std::string& name : c.besides)
            if (name != "Tavrel.conf" && name != c.copy && !wxFileName::DirExists(folder + "/" + name))
            {
                EXPECT_EQ(ReadFile(folder + "/" + name), older) << "an earlier copy stays as it was";
            }
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1) << LogText();
    }
}

// A UTF-16 file used to be read, then rewritten as UTF-8 without its mark, and lost every
// setting at the next start.
TEST_F(ConfigStoreTest, AFileThatIsNotUtf8IsMovedAsideWholeAndTheStoreStartsAnew)
{
    const std::string settings = "[Preferences]\nAppearance=2\n";
    // The first two are UTF-16 in either byte order. The third has a lone E9 byte, which is "é" in
    // Latin-1 but an incomplete sequence in UTF-8.
    for (const std::string& original :
         {Utf16(settings, false), Utf16(settings, true), std::string("[Preferences]\nName=caf\xE9\n")})
    {
        WindowTest::ClearLog();
        std::remove((path + ".damaged").c_str());
        WriteFile(path, original);
        auto store = Open();
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "is damaged: it is not UTF-8 text"), 1);
        EXPECT_EQ(ReadFile(path + ".damaged"), original);
        // With the original out of the way under another name, nothing is lost by a save, so the
        // store may write, unlike one that could not move the file.
        EXPECT_TRUE(store->IsWritable());
        store->Write("Preferences/WireUpdateInterval", 3L);
        store.reset();

        EXPECT_EQ(ReadFile(path + ".damaged"), original) << "the original survives the rewrite";
        auto reopened = Open();
        EXPECT_EQ(reopened->ReadLong("Preferences/WireUpdateInterval", -1), 3);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
    }
}

TEST_F(ConfigStoreTest, TextIsReadAndWrittenAsUtf8AlsoAfterAByteOrderMark)
{
    // The first three bytes are the UTF-8 byte order mark. If it were taken as text, the first
    // line would no longer start with a bracket and the group would not be found. C3 A9 is "é".
    WriteFile(path, "\xEF\xBB\xBF[MainWindow]\nLastProfile=/p/caf\xC3\xA9.xtr\n");
    auto store = Open();
    EXPECT_EQ(store->Read("MainWindow/LastProfile", ""), wxString::FromUTF8("/p/caf\xC3\xA9.xtr"));
    store->Write("MainWindow/LastBitfile", wxString::FromUTF8("/b/\xE2\x82\xAC.bit"));
    // The new value, with its three-byte euro sign, and the one that was read must both be in the
    // file as the same UTF-8 bytes.
    EXPECT_NE(ReadFile(path).find("LastBitfile=/b/\xE2\x82\xAC.bit"), std::string::npos);
    EXPECT_NE(ReadFile(path).find("LastProfile=/p/caf\xC3\xA9.xtr"), std::string::npos);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(ConfigStoreTest, UnwritableFileIsReportedOnceAndValuesLastTheSession)
{
    auto store = Open();
    // Nothing can replace the file.
    zpPlatform::SetReplacementStepHook([](zpPlatform::ReplacementStep step)
                                       { return step != zpPlatform::ReplacementStep::CreateTemporary; });
    store->Write("Preferences/WireUpdateInterval", 0L);
    store->Write("Preferences/Appearance", 2L);
    // Both writes above failed to save, but the failure is reported the first time only.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "cannot be saved"), 1);
    EXPECT_EQ(store->ReadLong("Preferences/WireUpdateInterval", -1), 0);
    EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 2);
    store.reset(); // no flush and no message at the end
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
    // There was no file when the store was opened, and the hook still refuses when it is closed,
    // so none may have appeared.
    EXPECT_FALSE(wxFileName::FileExists(path));
}

// A file the user made read-only keeps the settings as they are; a settings file that links to a
// device or is a FIFO is not a file of settings at all. Neither is ever replaced, and the user is
// told once.
TEST_F(ConfigStoreTest, ReadOnlyFilesAndNodesAreNeverReplacedAndSaidOnce)
{
    struct Case
    {
        std::string what;
        std::function<void()> make;
        std::string warning;
        // For the FIFO and the links this is -1, the default given to ReadLong, as no settings are
        // read from them.
        long appearance; // as read from it
    };
    std::vector<Case> cases = {
        {"read-only",
         [&]
         {
             WriteFile(path, "[Preferences]\nAppearance=2\n");
             chmod(path.c_str(), 0444);
         },
         "is read-only, so the settings are not saved", 2},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, "is not a regular file", -1},
        {"a link to a folder",
         [&]
         {
             wxFileName::Mkdir(folder + "/elsewhere", 0700);
             // A relative target is resolved from the folder the link lies in, so this leads to
             // the folder made in the line before.
             symlink("elsewhere", path.c_str());
         },
         "is not a regular file", -1},
    };
    // A device node of its own, like /dev/null, so that a fault replaces no node of the system's.
    if (geteuid() == 0)
        cases.push_back({"a link to a device",
                         [&]
                         {
                             // Making a device node takes root's rights, so the case is added only
                             // for root.
                             mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3));
                             symlink("null", path.c_str());
                         },
                         "is not a regular file", -1});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearLog();
        std::filesystem::remove_all(folder);
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        c.make();
        struct stat before;
        // stat follows links and does not open the file, so it does not block on the FIFO. If a
        // link were replaced by a regular file, the inode found through the path afterwards would
        // be another one.
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::set<std::string> contents = FolderContents();
        {
            auto store = Open();
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Warning, c.warning), 1);
            // The same single warning must also contain the path, since only one is logged in all.
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Warning, path), 1) << "naming the file";
            EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), c.appearance);
            EXPECT_FALSE(store->IsWritable());
            store->Write("Preferences/Appearance", 1L);
            store->Write("MainWindow/LastProfile", "panel.xtr");
            EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 1) << "for the session";
            // The changed values live in memory only, and Flush must report that they did not
            // reach the file.
            EXPECT_FALSE(store->Flush()) << "not saved";
        }
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Warning, ""), 1);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(FolderContents(), contents) << "nothing left beside it";
    }
}

// A read-only file in another encoding is the user's too: it is neither moved aside nor replaced,
// and the one warning is that it is read-only.
TEST_F(ConfigStoreTest, AReadOnlyFileThatIsNotUtf8IsKeptByteForByte)
{
    const std::string settings = "[Preferences]\nAppearance=2\n";
    for (const std::string& original :
         {Utf16(settings, false), std::string("[Preferences]\nName=caf\xE9\nAppearance=2\n")})
    {
        SCOPED_TRACE(testing::PrintToString(original));
        WindowTest::ClearLog();
        std::filesystem::remove_all(folder);
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        WriteFile(path, original);
        // Done after the file is written, as an ordinary user could not open it for writing
        // afterwards. It does not hinder remove_all in the next round, because deleting a file
        // depends on the permissions of its folder.
        chmod(path.c_str(), 0444);
        const std::set<std::string> contents = FolderContents();
        {
            auto store = Open();
            EXPECT_FALSE(store->IsWritable());
            store->Write("Preferences/Appearance", 1L);
            EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 1) << "for the session";
            EXPECT_FALSE(store->Flush()) << "not saved";
        }
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(FolderContents(), contents) << "no copy beside it";
        // This is where the original would have gone had it been writable: a file that is not
        // UTF-8 is otherwise moved aside under this name.
        EXPECT_FALSE(wxFileName::FileExists(path + ".damaged"));
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Warning, "is read-only, so the settings are not saved. Changes "
                                                      "are kept for this session only."),
                  1);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Warning, ""), 1);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
    }
}

// File permissions stop root only without the capabilities that override them. They are taken
// from this thread's effective set while it lives, as an ordinary user never has them.
class FilePermissionsObeyed
{
public:
    FilePermissionsObeyed()
    {
        // Reads the thread's present sets, which the destructor puts back. If this fails,
        // m_reduced stays false, and Obeyed then tells root that the permissions do not hold.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32, so their bits are in the first of the two
        // structures. Only the effective set loses them: they stay in the permitted set, without
        // which the destructor could not raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_reduced = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FilePermissionsObeyed()
    {
        if (m_reduced)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the saved sets when it is destroyed, while the first object still
    // counted on them being reduced.
    FilePermissionsObeyed(const FilePermissionsObeyed&) = delete;
    FilePermissionsObeyed& operator=(const FilePermissionsObeyed&) = delete;

    // An ordinary user is bound by file permissions anyway; root is bound only if the capabilities
    // could be dropped.
    bool Obeyed() const { return geteuid() != 0 || m_reduced; }

private:
    // Version 3 of the interface passes the sets as two 32-bit halves, hence the arrays of two.
    // The 0 is the process id and stands for the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_reduced = false;
};

TEST_F(ConfigStoreTest, UnreadableFileIsLeftAsItIs)
{
    WriteFile(path, "AllowMultipleInstances=1\n");
    // The owner may write but not read, so the store cannot know what the file holds and must not
    // replace it.
    chmod(path.c_str(), 0200);
    {
        // Declared before the store and therefore destroyed after it, so the store is opened, used
        // and closed while the permissions hold.
        FilePermissionsObeyed permissions;
        if (!permissions.Obeyed())
            GTEST_SKIP() << "file permissions do not stop root here";
        auto store = Open();
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "cannot be read"), 1);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
        EXPECT_FALSE(store->IsWritable());
        store->Write("Preferences/Appearance", 1L);
        EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 1) << "for the session";
    }
    // Made readable again, so that the test itself can compare the contents.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadFile(path), "AllowMultipleInstances=1\n");
}

TEST_F(ConfigStoreTest, OpenCreatesTheXdgConfigurationFolder)
{
    // This folder does not exist yet, so both it and the program's folder inside it have to be
    // created.
    const std::string base = folder + "/xdg";
    const char* previous = getenv("XDG_CONFIG_HOME");
    // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
    // variable is changed.
    const std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    {
        // No path is given here, unlike in the fixture's Open, so the place of the file follows
        // from the environment variable.
        auto store = zpCConfigStore::Open("Tavrel", "Zephlon");
        store->Write("AllowMultipleInstances", true);
        EXPECT_EQ(store->GetLocalFilePath(), base + "/Tavrel/Tavrel.conf");
    }
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_NE(ReadFile(base + "/Tavrel/Tavrel.conf").find("AllowMultipleInstances=1"), std::string::npos);
}

} // namespace
