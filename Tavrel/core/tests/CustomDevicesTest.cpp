// The custom device definitions file: every rule a definition must follow, the warning that a
// broken one gives, the one a repeated one gives, what each valid definition registers, and the
// two folders it is read from.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppPaths.h"
#include "CustomDevicesFile.h"
#include "WindowTest.h"
#include "zpCTavrel.h"
#include "zpCustomDevices.h"
#include "zpProductTables.h"

namespace
{

// One definition: the keys of a valid one, with `changes` applied (an empty value removes the key,
// a key not there yet is added at the end).
std::string Definition(const std::vector<std::pair<std::string, std::string>>& changes = {})
{
    // Values are raw TOML text, so a string carries its own quotes. Base 29 makes this a USB 3.0
    // definition, whose override needs both flash layouts, and 11000 is the lowest product ID
    // accepted. Tests that use several definitions must change usbVID or usbPID in each, or the
    // later ones count as repeats.
    std::vector<std::pair<std::string, std::string>> keys = {{"name", "\"Lab Board\""},
                                                             {"baseID", "29"},
                                                             {"productID", "11000"},
                                                             {"usbVID", "0x1234"},
                                                             {"usbPID", "0x0042"}};
    // Changes are applied in the order given. The key match is case-sensitive, so {"usbPid", "1"}
    // leaves usbPID in place and adds a sixth key, which is how the misspelled-key cases get a
    // definition that is otherwise complete.
    for (const auto& [key, value] : changes)
    {
        auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
        // Removal works just for a key that is present: an empty value for an absent one would be
        // appended as "key = ", which is not valid TOML.
        if (it == keys.end())
            keys.emplace_back(key, value);
        else if (value.empty())
            keys.erase(it);
        else
            it->second = value;
    }
    // The double brackets append an element to the custom_device array, so joining the results of
    // several calls gives one file with several definitions, in that order.
    std::string text = "[[custom_device]]\n";
    for (const auto& [key, value] : keys)
        text += key + " = " + value + "\n";
    // The text ends inside the table it opened. Lines joined to it, such as "usbVID = 1", become
    // further keys of this same definition.
    return text;
}

// Goes after the text of a Definition: TOML attaches a [custom_device.override] header to the
// latest array element. It fits a USB 2.0 base such as 13, having clock-chip flags and no system
// flash. The sector size is a hexadecimal string so that number strings are tried inside a flash
// layout too.
const char kFx2Override[] =
    "\n[custom_device.override]\nisPLL22150Supported = true\nisPLL22393Supported = false\n"
    "[custom_device.override.flashFPGA]\nsectorCount = 64\nsectorSize = \"0x10000\"\n"
    "pageSize = 256\nminUserSector = 0\nmaxUserSector = 63\n";

// The registered definitions and the captured log live outside the fixture and outlast a test
// object, so both must be emptied before each reading whose result is counted.
class CustomDevicesTest : public testing::Test
{
protected:
    // Table-driven tests also call this by hand at the start of every case. Without it, the
    // default USB IDs left by one case would turn the next case's definition into a repeat, and
    // old warnings would be counted again.
    void SetUp() override
    {
        zpClearCustomDevices();
        WindowTest::ClearLog();
    }
    // Registered models take part in the general product lookups, so they must not stay behind for
    // tests of other suites.
    void TearDown() override { zpClearCustomDevices(); }

    // Writes customdevices.toml into a folder of its own and returns the folder.
    wxString WriteFile(const std::string& text, const std::string& folder = "defs")
    {
        const wxString directory = wxString::FromUTF8(WindowTest::TestHome() + "/" + folder);
        // With the full flag, missing parents are created and an existing folder is no error,
        // which lets the cases of one test reuse "defs".
        wxFileName::Mkdir(directory, 0700, wxPATH_MKDIR_FULL);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the caller reads it. Binary mode keeps the bytes as given, and
        // truncation drops the text of the previous case.
        std::ofstream(FilePath(directory).utf8_string(), std::ios::binary | std::ios::trunc) << text;
        return directory;
    }
    // Tests also use this path to put a directory, a FIFO or a symbolic link where the file would
    // be.
    static wxString FilePath(const wxString& directory) { return directory + "/customdevices.toml"; }

    std::vector<wxString> Warnings()
    {
        std::vector<wxString> texts;
        // In wxLog a lower level is more severe, so this comparison takes errors along with
        // warnings and leaves out plain messages.
        for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
            if (entry.level <= wxLOG_Warning)
                texts.push_back(entry.text);
        return texts;
    }
    // The one warning expected after reading `directory`; empty when there was none.
    wxString OnlyWarning()
    {
        const std::vector<wxString> warnings = Warnings();
        // A non-fatal check, because the fatal ASSERT macros can't be used in a function that
        // returns a value. With two warnings the test fails here and goes on with the first. The
        // log is not cleared, so a second call gives the same answer.
        EXPECT_LE(warnings.size(), 1u);
        return warnings.empty() ? wxString() : warnings.front();
    }
    // The wording for a broken rule. Repeated and unmatchable IDs start with "In custom device
    // definitions file", and a file that can't be read or parsed with "Failed to parse", so the
    // tests for those build their own text.
    static wxString RuleWarning(const wxString& directory, const wxString& message)
    {
        return "Error in custom device definitions file \"" + FilePath(directory) + "\": " + message + ".";
    }
};

// The expected count is kept apart from the message because a broken rule does not undo the
// definitions before it: a file may both warn and register something.
struct RuleCase
{
    const char* what;
    std::string file;
    const char* message; // of the broken rule; empty for a valid file
    size_t registered;
};

TEST_F(CustomDevicesTest, EachRuleOfTheFileIsCheckedAndABrokenOneIsAWarningNamingTheFile)
{
    // The name limit counts bytes, although its message speaks of characters. The loop below makes
    // 63 two-byte letters, 126 bytes; one more "a" gives 127 and passes, while one more two-byte
    // letter gives 128 and fails with just 64 letters.
    const std::string name127(127, 'n');
    std::string utf8Name127;
    for (int i = 0; i < 63; ++i)
        utf8Name127 += "\xC3\xA9";
    // Each broken file gives one message, so the order of checks matters. Missing keys are
    // reported in byte order: with usbVID and baseID both gone, baseID is named, and an empty
    // flash layout names maxUserSector. An unknown key comes before missing ones, as blockSize
    // shows. Base 48 is valid alone but takes no override. Two definitions with vendor ID 0 and
    // the same usbPID are both registered without a warning, so that pair is not treated as a
    // repeat.
    const RuleCase cases[] = {
        {"no keys at all", "", "", 0},
        {"empty array", "custom_device = []\n", "", 0},
        {"a valid definition", Definition(), "", 1},
        {"product ID at the OEM start", Definition({{"productID", "\"11000\""}}), "", 1},
        {"product ID below the OEM start", Definition({{"productID", "10999"}}),
         "custom device product ID must be >= 11000, but is 10999", 0},
        {"negative product ID", Definition({{"productID", "-1"}}),
         "value of entry \"productID\" should be in 0..4294967295 range, but is -1", 0},
        {"name of 127 bytes", Definition({{"name", "\"" + name127 + "\""}}), "", 1},
        {"name of 128 bytes", Definition({{"name", "\"" + name127 + "n\""}}),
         "custom device name must be at most 127 characters", 0},
        {"name of 127 UTF-8 bytes", Definition({{"name", "\"" + utf8Name127 + "a\""}}), "", 1},
        {"name of 128 UTF-8 bytes", Definition({{"name", "\"" + utf8Name127 + "\xC3\xA9\""}}),
         "custom device name must be at most 127 characters", 0},
        {"empty name", Definition({{"name", "''"}}), "custom device name can't be empty", 0},
        {"name not a string", Definition({{"name", "7"}}), "custom device name must be a string", 0},
        {"base ID of no table", Definition({{"baseID", "12345"}}),
         "custom device base product ID must be a valid zpEProduct, but is 12345", 0},
        {"base ID unknown", Definition({{"baseID", "0"}}),
         "custom device base product ID must be a valid zpEProduct, but is 0", 0},
        {"TRX base", Definition({{"baseID", "48"}}), "", 1},
        {"first missing key in byte order", Definition({{"usbVID", ""}, {"baseID", ""}}),
         "required entry \"baseID\" not specified", 0},
        {"one missing key", Definition({{"usbVID", ""}}), "required entry \"usbVID\" not specified", 0},
        {"misspelled key", Definition({{"usbPid", "1"}}), "unknown entry \"usbPid\"", 0},
        {"unknown root key", "devices = 1\n", "unknown entry \"devices\"", 0},
        {"single table instead of an array", "[custom_device]\nname = 'x'\n",
         "\"custom_device\" must be a group array", 0},
        {"override not a table", Definition({{"override", "5"}}), "\"override\" must be a group", 0},
        {"override of a TRX base", Definition({{"baseID", "48"}}) + "[custom_device.override]\n",
         "overrides can't be used for unknown product \"48\"", 0},
        {"USB 2.0 override", Definition({{"baseID", "13"}}) + kFx2Override, "", 1},
        {"USB 2.0 override with a system flash",
         Definition({{"baseID", "13"}}) + kFx2Override +
             "[custom_device.override.flashSystem]\nsectorCount = 1\nsectorSize = 1\npageSize = 1\n"
             "minUserSector = 0\nmaxUserSector = 0\n",
         "unknown entry \"flashSystem\"", 0},
        {"USB 2.0 clock-chip flag as a string",
         Definition({{"baseID", "13"}}) +
             "[custom_device.override]\nisPLL22150Supported = 'true'\nisPLL22393Supported = false\n",
         "entry \"isPLL22150Supported\" should be a boolean", 0},
        {"USB 3.0 override without its system flash",
         Definition() + "[custom_device.override.flashFPGA]\nsectorCount = 1\nsectorSize = 1\npageSize = 1\n"
                        "minUserSector = 0\nmaxUserSector = 0\n",
         "required entry \"flashSystem\" not specified", 0},
        {"flash layout not a table",
         Definition() + "[custom_device.override]\nflashFPGA = 1\nflashSystem = 2\n",
         "\"flashFPGA\" must be a group", 0},
        {"flash layout without keys",
         Definition() + "[custom_device.override.flashFPGA]\n[custom_device.override.flashSystem]\n",
         "required entry \"maxUserSector\" not specified", 0},
        {"flash layout with an unknown key",
         Definition() +
             "[custom_device.override.flashFPGA]\nblockSize = 1\n[custom_device.override.flashSystem]\n",
         "unknown entry \"blockSize\"", 0},
        {"flash layout value out of range",
         Definition() + "[custom_device.override.flashFPGA]\nsectorCount = 1\nsectorSize = -2\npageSize = 1\n"
                        "minUserSector = 0\nmaxUserSector = 0\n",
         "value of entry \"sectorSize\" should be in 0..4294967295 range, but is -2", 0},
        {"second of three faulty",
         Definition() + Definition({{"productID", "11001"}, {"usbPid", "1"}}) +
             Definition({{"productID", "11002"}}),
         "unknown entry \"usbPid\"", 1},
        {"USB IDs of a bare controller",
         Definition({{"baseID", "10003"}, {"usbVID", "0x2F1D"}, {"usbPID", "0x0101"}}), "", 1},
        {"vendor ID 0 twice",
         Definition({{"usbVID", "0"}}) + Definition({{"usbVID", "0"}, {"productID", "11001"}}), "", 2},
    };
    for (const RuleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        const wxString directory = WriteFile(c.file);
        ReadCustomDevicesFromPath(directory);
        // An empty message stands for a valid file, for which the expected text is the empty
        // string that OnlyWarning returns when nothing was logged.
        EXPECT_EQ(OnlyWarning(), *c.message ? RuleWarning(directory, c.message) : wxString());
        // Where the second of three definitions is faulty the count is 1: the first one stays, and
        // reading stops at the fault, so the valid third one is not registered either.
        EXPECT_EQ(zpGetCustomDeviceRows().size(), c.registered);
    }
}

TEST_F(CustomDevicesTest, ADefinitionRepeatingUsbIdsIsSkippedWithAWarningAndTheNextOnesAreRegistered)
{
    struct RepeatCase
    {
        const char* what;
        // Between Alpha (11000 at 0x1234:0x0042) and Gamma (11002 at 0x1234:0x0044).
        std::string second;
        const char* repeat;
    };
    // Beta gets product ID 11001 in both cases, so the USB IDs are the sole clash. The expected
    // text also fixes the format of the IDs: lower-case hexadecimal padded to four digits, 0x002D
    // being printed as 0x002d.
    const RepeatCase cases[] = {
        {"USB IDs of the first", Definition({{"name", "'Beta'"}, {"productID", "11001"}}),
         "custom device \"Beta\" has the USB IDs 0x1234:0x0042 of \"Alpha\""},
        {"USB IDs of a built-in board",
         Definition({{"name", "'Beta'"}, {"productID", "11001"}, {"usbVID", "0x2F1D"}, {"usbPID", "0x002D"}}),
         "custom device \"Beta\" has the USB IDs 0x2f1d:0x002d of \"QB3300-LX45\""},
    };
    for (const RepeatCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        // Gamma follows the repeated definition to show that reading goes on after a repeat,
        // unlike after a broken rule, which ends the reading of the file.
        const wxString directory =
            WriteFile(Definition({{"name", "'Alpha'"}}) + c.second +
                      Definition({{"name", "'Gamma'"}, {"productID", "11002"}, {"usbPID", "0x0044"}}));
        ReadCustomDevicesFromPath(directory);
        EXPECT_EQ(OnlyWarning(), "In custom device definitions file \"" + FilePath(directory) + "\": " +
                                     c.repeat + "; the earlier definition wins and this one is skipped.");
        const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
        // Fatal, since the lines below index both rows.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_STREQ(rows[0].match.productName, "Alpha");
        EXPECT_STREQ(rows[1].match.productName, "Gamma");
        // The earlier model answers to the repeated identifiers.
        EXPECT_EQ(zpCTavrel::GetBoardModelString(11000), "Alpha");
        // The USB lookup returns a product ID, not a row: Alpha's pair gives 11000, and 11001
        // would mean that Beta had taken it over.
        EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x0042), 11000);
        EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x0044), 11002);
    }
}

// Its board has USB IDs of its own, by which it is found; the product ID's lookups answer with the
// earlier definition.
TEST_F(CustomDevicesTest, ADefinitionRepeatingOnlyAProductIDIsRegisteredWithAWarning)
{
    // Beta keeps the default product ID 11000 but has usbPID 0x0043. No USB pair occurs twice, so
    // nothing is skipped and three rows are expected.
    const wxString directory =
        WriteFile(Definition({{"name", "'Alpha'"}}) + Definition({{"name", "'Beta'"}, {"usbPID", "0x0043"}}) +
                  Definition({{"name", "'Gamma'"}, {"productID", "11002"}, {"usbPID", "0x0044"}}));
    ReadCustomDevicesFromPath(directory);
    EXPECT_EQ(OnlyWarning(),
              "In custom device definitions file \"" + FilePath(directory) +
                  "\": custom device product ID 11000 is already defined; the earlier definition "
                  "wins every lookup by product ID.");
    const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[1].match.productName, "Beta");
    EXPECT_EQ(rows[1].match.productID, 11000);
    EXPECT_EQ(rows[1].match.usbPID, 0x0043u);
    // Beta's USB IDs lead to 11000, and the name lookup for 11000 on the next line gives "Alpha".
    // Going from USB IDs through the product ID to a name therefore ends at the earlier
    // definition.
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x0043), 11000);
    EXPECT_EQ(zpCTavrel::GetBoardModelString(11000), "Alpha");
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x0044), 11002);
    // The USB 3.0 kind looks for it.
    const std::vector<zpTProductEntry> probed = zpBuildProbeTable(FX3Products(), zpEProbeBus::Usb);
    // The row is sought by name because Alpha shares product ID 11000: a search by product ID
    // would succeed on Alpha's row even if Beta's were absent.
    EXPECT_TRUE(std::any_of(probed.begin(), probed.end(),
                            [](const zpTProductEntry& row)
                            { return std::strcmp(row.match.productName, "Beta") == 0; }));
}

// A board reports USB IDs of 16 bits: a definition with a wider one is registered, and says that
// no board can match it.
TEST_F(CustomDevicesTest, AUsbIdPastSixteenBitsIsRegisteredWithAWarning)
{
    // 0x10000 is the first value past 16 bits. Each case widens one ID and leaves the other at its
    // default, to show that a single wide one is enough for the warning.
    const std::pair<const char*, const char*> cases[] = {
        {"usbVID", "0x10000:0x0042"},
        {"usbPID", "0x1234:0xfffff"},
    };
    for (const auto& [key, ids] : cases)
    {
        SCOPED_TRACE(key);
        SetUp();
        // The key is turned into a std::string because comparing two char pointers would compare
        // addresses, not text.
        const std::string wide = std::string(key) == "usbVID" ? "0x10000" : "0xFFFFF";
        const wxString directory = WriteFile(Definition({{"name", "'Wide'"}, {key, "\"" + wide + "\""}}));
        ReadCustomDevicesFromPath(directory);
        EXPECT_EQ(OnlyWarning(), "In custom device definitions file \"" + FilePath(directory) +
                                     "\": custom device \"Wide\" has the USB IDs " + ids +
                                     ", of which one passes 0xFFFF; no board can match it.");
        const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_STREQ(rows[0].match.productName, "Wide");
    }
    // The boundary itself: 0xFFFF in both IDs still fits in 16 bits and must give no warning.
    SetUp();
    ReadCustomDevicesFromPath(
        WriteFile(Definition({{"name", "'Edge'"}, {"usbVID", "0xFFFF"}, {"usbPID", "0xFFFF"}})));
    EXPECT_TRUE(Warnings().empty());
}

// No value means that the text is refused with the given message. Accepted cases leave the message
// out and get the empty default.
struct NumberCase
{
    const char* text;
    std::optional<uint32_t> value;
    const char* message = "";
};

TEST_F(CustomDevicesTest, NumbersAreIntegersOrStringsInAnyBaseWithinThirtyTwoBits)
{
    // Strings take their base from the prefix: "0x1234" is 4660 and "010" is octal 8. In "08" the
    // 8 is no octal digit, so text is left over after the 0, the same fault as in "12ab"; "x" has
    // no number at all and gets another message. Twenty nines don't fit in 64 bits and are out of
    // range as a number, while 4294967296, one past the 32-bit limit, is read first and then fails
    // the 0..4294967295 check.
    const NumberCase cases[] = {
        {"4660", 4660},
        {"\"0x1234\"", 0x1234},
        {"\"0X1234\"", 0x1234},
        {"\"010\"", 8},
        {"\" +42\"", 42},
        {"\"4294967295\"", 4294967295u},
        {"0xFFFFFFFF", 4294967295u},
        {"\"12ab\"", std::nullopt, "entry \"usbVID\" should contain only a number, but is \"12ab\""},
        {"\"08\"", std::nullopt, "entry \"usbVID\" should contain only a number, but is \"08\""},
        {"\"x\"", std::nullopt, "entry \"usbVID\" should be a number, but is \"x\""},
        {"\"\"", std::nullopt, "entry \"usbVID\" should be a number, but is \"\""},
        {"\"99999999999999999999\"", std::nullopt,
         "numeric entry \"usbVID\" value \"99999999999999999999\" is out of range"},
        {"1.5", std::nullopt, "entry \"usbVID\" should be a number or hexadecimal string"},
        {"true", std::nullopt, "entry \"usbVID\" should be a number or hexadecimal string"},
        {"\"-1\"", std::nullopt, "value of entry \"usbVID\" should be in 0..4294967295 range, but is -1"},
        {"4294967296", std::nullopt,
         "value of entry \"usbVID\" should be in 0..4294967295 range, but is 4294967296"},
        {"\"0x100000000\"", std::nullopt,
         "value of entry \"usbVID\" should be in 0..4294967295 range, but is 4294967296"},
    };
    for (const NumberCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        SetUp();
        // The text goes into the file unquoted, so the quotes in a case decide whether TOML sees a
        // string or a number.
        const wxString directory = WriteFile(Definition({{"usbVID", c.text}}));
        ReadCustomDevicesFromPath(directory);
        const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
        if (c.value)
        {
            // A vendor ID past 16 bits is read all the same, and said to match no board.
            if (*c.value <= 0xFFFF)
                EXPECT_EQ(OnlyWarning(), wxString());
            else
                EXPECT_TRUE(OnlyWarning().EndsWith("no board can match it."));
            ASSERT_EQ(rows.size(), 1u);
            // The ID is stored in full: 4294967295 must come back unchanged, not cut to its low 16
            // bits.
            EXPECT_EQ(rows[0].match.usbVID, *c.value);
        }
        else
        {
            EXPECT_EQ(OnlyWarning(), RuleWarning(directory, c.message));
            EXPECT_TRUE(rows.empty());
        }
    }
    // A NUL inside the text does not end the number early.
    SetUp();
    ReadCustomDevicesFromPath(WriteFile(Definition({{"usbVID", "\"12\\u00003\""}})));
    EXPECT_TRUE(OnlyWarning().Contains("entry \"usbVID\" should contain only a number")) << OnlyWarning();
    EXPECT_TRUE(zpGetCustomDeviceRows().empty());
}

TEST_F(CustomDevicesTest, ADefinitionIsFoundByTheProductLookupsWithItsOverrides)
{
    // Each override belongs to the definition just before it. The second product ID is written as
    // the string "0x2AF9", which is 11001. The numbers 2 to 11 in its two layouts are all
    // different, so a value stored in the wrong field would show. The third definition has no
    // override.
    const wxString directory = WriteFile(
        Definition({{"name", "'Lab USB 2.0'"}, {"baseID", "13"}, {"usbPID", "0x0043"}}) + kFx2Override +
        Definition({{"name", "'Lab USB 3.0'"}, {"productID", "0x2AF9"}}) +
        "[custom_device.override.flashFPGA]\nsectorCount = 2\nsectorSize = 3\npageSize = 4\n"
        "minUserSector = 5\nmaxUserSector = 6\n"
        "[custom_device.override.flashSystem]\nsectorCount = 7\nsectorSize = 8\npageSize = 9\n"
        "minUserSector = 10\nmaxUserSector = 11\n" +
        Definition({{"name", "'Lab TRX'"}, {"baseID", "48"}, {"productID", "11002"}, {"usbPID", "0"}}));
    ReadCustomDevicesFromPath(directory);
    EXPECT_TRUE(Warnings().empty());

    const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[0].match.productName, "Lab USB 2.0");
    EXPECT_EQ(rows[0].match.productBaseID, 13);
    EXPECT_EQ(rows[0].match.productID, 11000);
    // A definition has no key for a PCI ID, so this field of the row is expected to be 0.
    EXPECT_EQ(rows[0].match.pciDID, 0u);
    EXPECT_EQ(rows[1].match.productID, 11001);
    EXPECT_EQ(rows[2].match.productBaseID, 48);

    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x0043), 11000);
    EXPECT_EQ(zpCTavrel::FindUSBDeviceModel(0x1234, 0x0042), 11001);
    EXPECT_EQ(zpCTavrel::GetBoardModelString(11001), "Lab USB 3.0");

    // A USB 2.0 override carries no system flash, a USB 3.0 one no clock chips.
    zpTDeviceInfo usb2{};
    usb2.productID = 11000;
    // Set to a nonzero value beforehand, so that the 0 expected below proves that applying the
    // override cleared the field and did not merely leave it alone.
    usb2.flashSystem.sectorCount = 99;
    zpCTavrel::ApplyCustomDeviceOverrides(usb2);
    EXPECT_TRUE(usb2.isPLL22150Supported);
    EXPECT_FALSE(usb2.isPLL22393Supported);
    EXPECT_EQ(usb2.flashFPGA.sectorCount, 64u);
    // The file gives this size as the string "0x10000", that is 65536 bytes.
    EXPECT_EQ(usb2.flashFPGA.sectorSize, 0x10000u);
    EXPECT_EQ(usb2.flashFPGA.maxUserSector, 63u);
    EXPECT_EQ(usb2.flashSystem.sectorCount, 0u);

    zpTDeviceInfo usb3{};
    usb3.productID = 11001;
    // Starts as true for the same reason: a USB 3.0 override has no clock-chip flags, and applying
    // it must reset this one to false.
    usb3.isPLL22393Supported = true;
    zpCTavrel::ApplyCustomDeviceOverrides(usb3);
    EXPECT_FALSE(usb3.isPLL22393Supported);
    EXPECT_EQ(usb3.flashFPGA.sectorCount, 2u);
    EXPECT_EQ(usb3.flashFPGA.maxUserSector, 6u);
    EXPECT_EQ(usb3.flashSystem.sectorCount, 7u);
    EXPECT_EQ(usb3.flashSystem.maxUserSector, 11u);

    // Without an override the device keeps what its base model reports.
    zpTDeviceInfo trx{};
    trx.productID = 11002;
    trx.flashFPGA.sectorCount = 5;
    // A definition without an override must not be handled like one full of zeros, which would
    // wipe the sector count of 5 set above.
    zpCTavrel::ApplyCustomDeviceOverrides(trx);
    EXPECT_EQ(trx.flashFPGA.sectorCount, 5u);
}

TEST_F(CustomDevicesTest, FilesThatCannotBeReadAreWarningsAndTheOtherFolderIsStillRead)
{
    struct FileCase
    {
        const char* what;
        std::string file;
        const char* reason; // the start of the reason given
    };
    // The file must parse as a whole before anything of it is registered: each case holds a
    // definition that would be valid by itself or nearly so, yet none may appear. This differs
    // from a broken rule, where earlier definitions stay. Array elements are counted from 1 in the
    // message, so the bare 1 after the table is element 2. The byte \xE9 alone is not a complete
    // UTF-8 sequence.
    const FileCase cases[] = {
        {"syntax error", Definition() + "name = = 1\n", "[error]"},
        {"key given twice", Definition({{"productID", "11001"}}) + "usbVID = 1\n", "[error]"},
        {"not UTF-8", Definition({{"name", "'Lab \xE9'"}}), "the text is not valid UTF-8"},
        {"array element not a table",
         "custom_device = [{name = 'A', baseID = 29, productID = 11000, usbVID = 1, "
         "usbPID = 2}, 1]\n",
         "element 2 of \"custom_device\" is not a table"},
    };
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        const wxString broken = WriteFile(c.file, "first");
        // This definition has the default USB IDs. Had one with the same IDs been registered from
        // the broken file, this one would be skipped as a repeat and a second warning would
        // appear.
        const wxString good = WriteFile(Definition({{"productID", "11005"}}), "second");
        ReadCustomDevicesFromPath(broken);
        ReadCustomDevicesFromPath(good);
        const wxString warning = OnlyWarning();
        const wxString prefix = "Failed to parse custom device definitions file " + FilePath(broken) + ": ";
        // Just the start is compared, because for the "[error]" cases the parser's own description
        // follows.
        EXPECT_TRUE(warning.StartsWith(prefix + c.reason)) << warning;
        EXPECT_TRUE(warning.EndsWith(".")) << warning;
        const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
        ASSERT_EQ(rows.size(), 1u) << "nothing of the broken file";
        EXPECT_EQ(rows[0].match.productID, 11005);
    }

    // Something at the path that is not a regular file, or is not one by the time it is read.
    SetUp();
    const wxString folder = wxString::FromUTF8(WindowTest::TestHome() + "/folder");
    // Creates a directory that itself bears the name customdevices.toml.
    wxFileName::Mkdir(FilePath(folder), 0700, wxPATH_MKDIR_FULL);
    const wxString fifo = wxString::FromUTF8(WindowTest::TestHome() + "/fifo");
    wxFileName::Mkdir(fifo, 0700, wxPATH_MKDIR_FULL);
    // Opening a FIFO for reading normally blocks until a writer comes, and this test has none, so
    // a reader that simply opened the path would hang here. The call fails if the path exists, so
    // the test home must not hold this FIFO yet.
    ASSERT_EQ(::mkfifo(FilePath(fifo).utf8_string().c_str(), 0600), 0);
    const wxString dangling = wxString::FromUTF8(WindowTest::TestHome() + "/dangling");
    wxFileName::Mkdir(dangling, 0700, wxPATH_MKDIR_FULL);
    // The link exists but its target does not. That must give a warning, whereas a folder with no
    // entry of that name is passed over in silence.
    ASSERT_EQ(::symlink("nowhere.toml", FilePath(dangling).utf8_string().c_str()), 0);
    const std::pair<wxString, const char*> places[] = {
        {folder, "Is a directory"}, {fifo, "Not a regular file"}, {dangling, "No such file or directory"}};
    for (const auto& [place, reason] : places)
    {
        SetUp();
        ReadCustomDevicesFromPath(place);
        EXPECT_EQ(OnlyWarning(),
                  "Failed to parse custom device definitions file " + FilePath(place) + ": " + reason + ".");
    }

    // Ten thousand nested brackets took the reader past the end of the stack at every start.
    SetUp();
    const wxString deep =
        WriteFile("a = " + std::string(10000, '[') + std::string(10000, ']') + "\n" + Definition(), "deep");
    ReadCustomDevicesFromPath(deep);
    EXPECT_EQ(OnlyWarning(), "Failed to parse custom device definitions file " + FilePath(deep) +
                                 ": arrays and tables are nested deeper than 100 levels at line 1.");
    EXPECT_TRUE(zpGetCustomDeviceRows().empty());
}

TEST_F(CustomDevicesTest, DefinitionsOfBothFoldersAccumulateAndNoFileIsSilent)
{
    ReadCustomDevicesFromPath(wxString::FromUTF8(WindowTest::TestHome() + "/nowhere"));
    // Has to run before the test writes into the user's folder, as it expects to find no
    // definitions there.
    ReadCustomDevices();
    // The whole log is checked, not just warnings: an absent file must not cause even an
    // informational message.
    EXPECT_TRUE(WindowTest::CapturedLog().empty());
    EXPECT_TRUE(zpGetCustomDeviceRows().empty());

    // The user's folder is read at start-up; a definition there and one in another folder both count.
    ASSERT_TRUE(EnsureDirectory(GetUserDataDirectory()));
    std::ofstream(FilePath(GetUserDataDirectory()).utf8_string()) << Definition();
    // Nothing is cleared between this reading and the next, so the rows add up in the order of the
    // calls: Lab Board first, then Second.
    ReadCustomDevices();
    ReadCustomDevicesFromPath(
        WriteFile(Definition({{"productID", "11001"}, {"name", "'Second'"}, {"usbPID", "0x0043"}})));
    EXPECT_TRUE(Warnings().empty());
    const std::vector<zpTProductEntry> rows = zpGetCustomDeviceRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0].match.productName, "Lab Board");
    EXPECT_STREQ(rows[1].match.productName, "Second");

    // A model of the other folder counts as an earlier definition.
    const wxString third = WriteFile(Definition({{"productID", "11002"}, {"name", "'Third'"}}), "third");
    ReadCustomDevicesFromPath(third);
    EXPECT_EQ(OnlyWarning(),
              "In custom device definitions file \"" + FilePath(third) +
                  "\": custom device \"Third\" has the USB IDs 0x1234:0x0042 of \"Lab Board\"; the "
                  "earlier definition wins and this one is skipped.");
    // Third was skipped, and the two rows from the earlier readings are untouched.
    EXPECT_EQ(zpGetCustomDeviceRows().size(), 2u);
}

} // namespace
