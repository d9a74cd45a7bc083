/*
 * Drives the settings store on real files and compares what is on disk, and what was logged, with
 * what the store was told. The state of the file when the store is opened decides what follows: it
 * is read as it is, partly recovered, moved aside or left untouched. Each test therefore prepares
 * the path first, opens the store next and writes last. Counting errors with an empty text shows
 * that nothing beyond the expected message was reported.
 */
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "WindowTest.h"
#include "zpCConfigStore.h"

namespace
{

using WindowTest::ReadFile;

// Replaces any earlier content; the temporary stream closes at the end of the statement, so the
// store opened next sees the whole text.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

class ConfigStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Named after the running test, so that tests do not find each other's files.
        folder = WindowTest::TestHome() + "/store-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        path = folder + "/Tavrel.conf";
        WindowTest::ClearLog();
    }
    // The caller owns the store. Destroying it and calling Open again reads the file as the next
    // start would.
    std::unique_ptr<zpCConfigStore> Open() { return zpCConfigStore::OpenFile("Tavrel", "Zephlon", path); }

    std::string folder;
    std::string path;
};

TEST_F(ConfigStoreTest, EveryChangeIsOnDiskAtOnce)
{
    auto store = Open();
    store->Write("Preferences/WireUpdateInterval", 2L);
    // Read while the store is open and without a flush in between, so the value must have reached
    // the file before Write returned.
    EXPECT_NE(ReadFile(path).find("WireUpdateInterval=2"), std::string::npos);
    store->Write("MainWindow/LastBitfile", wxString("a.bit"));
    EXPECT_NE(ReadFile(path).find("LastBitfile=a.bit"), std::string::npos);
    store->DeleteEntry("MainWindow/LastBitfile");
    EXPECT_EQ(ReadFile(path).find("LastBitfile"), std::string::npos);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(ConfigStoreTest, DamagedFileKeepsItsReadableKeysAndACopyAndSaysSoOnce)
{
    // Only the group line without its closing bracket is broken; the key before it and the group
    // after it must still be read.
    const std::string damaged = "AllowMultipleInstances=1\n[Preferences\nWireUpdateInterval=2\n"
                                "[MainWindow]\nLastProfile=/p/x.xtr\n";
    WriteFile(path, damaged);
    auto store = Open();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "is damaged"), 1);
    EXPECT_TRUE(store->ReadBool("AllowMultipleInstances", false));
    EXPECT_EQ(store->Read("MainWindow/LastProfile", ""), "/p/x.xtr");

    // Written twice, so that a copy renewed at the second write would hold the rewritten text
    // instead of the damaged one and fail the check.
    store->Write("Preferences/Appearance", 1L);
    store->Write("Preferences/Appearance", 2L);
    EXPECT_EQ(ReadFile(path + ".damaged"), damaged) << "the original survives the rewrite";
    const std::string rewritten = ReadFile(path);
    EXPECT_NE(rewritten.find("AllowMultipleInstances=1"), std::string::npos);
    EXPECT_NE(rewritten.find("LastProfile=/p/x.xtr"), std::string::npos);
    EXPECT_NE(rewritten.find("Appearance=2"), std::string::npos);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
}

std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each character becomes two bytes, one of them zero: "A" is 41 00 in little-endian order and
    // 00 41 in big-endian. The braces build a string of exactly two characters, so the zero byte
    // is kept and does not end the text.
    for (const char c : ascii)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// A UTF-16 file used to be read, then rewritten as UTF-8 without its mark, and lost every
// setting at the next start.
TEST_F(ConfigStoreTest, AFileThatIsNotUtf8IsMovedAsideWholeAndTheStoreStartsAnew)
{
    const std::string settings = "[Preferences]\nAppearance=2\n";
    // The third text is plain ASCII but for the byte E9, which in UTF-8 opens a three-byte
    // sequence; a quote in the source ends the name there and a line break follows, so the text is
    // invalid.
    for (const std::string& original :
         {Utf16(settings, false), Utf16(settings, true), std::string("[Preferences]\nName=caf\xE9\n")})
    {
        WindowTest::ClearLog();
        // The rounds share one path, so the copy of the previous round has to go before this
        // round's copy is checked.
        std::remove((path + ".damaged").c_str());
        WriteFile(path, original);
        auto store = Open();
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "is damaged: it is not UTF-8 text"), 1);
        EXPECT_EQ(ReadFile(path + ".damaged"), original);
        EXPECT_TRUE(store->IsWritable());
        store->Write("Preferences/WireUpdateInterval", 3L);
        // Closed before the file is opened again, so the value read below can only come from the
        // disk.
        store.reset();

        EXPECT_EQ(ReadFile(path + ".damaged"), original) << "the original survives the rewrite";
        auto reopened = Open();
        EXPECT_EQ(reopened->ReadLong("Preferences/WireUpdateInterval", -1), 3);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
    }
}

TEST_F(ConfigStoreTest, TextIsReadAndWrittenAsUtf8AlsoAfterAByteOrderMark)
{
    // The three leading bytes are the UTF-8 byte order mark; taken as text, they would spoil the
    // first group's line.
    WriteFile(path, "\xEF\xBB\xBF[MainWindow]\nLastProfile=/p/caf\xC3\xA9.xtr\n");
    auto store = Open();
    EXPECT_EQ(store->Read("MainWindow/LastProfile", ""), wxString::FromUTF8("/p/caf\xC3\xA9.xtr"));
    store->Write("MainWindow/LastBitfile", wxString::FromUTF8("/b/\xE2\x82\xAC.bit"));
    EXPECT_NE(ReadFile(path).find("LastBitfile=/b/\xE2\x82\xAC.bit"), std::string::npos);
    EXPECT_NE(ReadFile(path).find("LastProfile=/p/caf\xC3\xA9.xtr"), std::string::npos);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(ConfigStoreTest, UnwritableFileIsReportedOnceAndValuesLastTheSession)
{
    wxFileName::Mkdir(path, 0700); // a folder where the file should be: nothing can replace it
    auto store = Open();
    store->Write("Preferences/WireUpdateInterval", 0L);
    store->Write("Preferences/Appearance", 2L);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "cannot be saved"), 1);
    // The default of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(store->ReadLong("Preferences/WireUpdateInterval", -1), 0);
    EXPECT_EQ(store->ReadLong("Preferences/Appearance", -1), 2);
    store.reset(); // no flush and no message at the end
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
}

TEST_F(ConfigStoreTest, UnreadableFileIsLeftAsItIs)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";
    WriteFile(path, "AllowMultipleInstances=1\n");
    // The owner may write but not read, so an unchanged file shows that the store held back, not
    // that the system stopped it.
    chmod(path.c_str(), 0200);
    auto store = Open();
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "cannot be read"), 1);
    EXPECT_FALSE(store->IsWritable());
    store->Write("Preferences/Appearance", 1L);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadFile(path), "AllowMultipleInstances=1\n");
}

TEST_F(ConfigStoreTest, OpenCreatesTheXdgConfigurationFolder)
{
    const std::string base = folder + "/xdg";
    const char* previous = getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    {
        auto store = zpCConfigStore::Open("Tavrel", "Zephlon");
        store->Write("AllowMultipleInstances", true);
        EXPECT_EQ(store->GetLocalFilePath(), base + "/Tavrel/Tavrel.conf");
    }
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_NE(ReadFile(base + "/Tavrel/Tavrel.conf").find("AllowMultipleInstances=1"), std::string::npos);
}

} // namespace
