// The named settings of a simulated USB 3.0 board in the settings page's model: loading, the
// edit rules, and Save with its writes, deletions and commit, also on a board that refuses.

#include "SimUsb3Board.h"
#include "WindowTest.h"
#include "zpCDeviceSettingsModel.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/stattext.h>

namespace
{

using Kind = zpSim::TransferKind;
// Used for both directions: a ControlIn fault on this request breaks the loading of the list, a
// ControlOut fault breaks a write, a deletion or the commit.
constexpr uint8_t kSettingsRequest = 0xBB;
// Compared with the low byte of the setup packet's index, which tells a value write from the
// deletion and the commit that use the same request.
constexpr uint16_t kWrite = 2;

uint32_t Code(const char* name)
{
    return zpFindDeviceSettingCode(name);
}

// The board, the status label and the model under test. The model is not built in SetUp but by
// Load, so that a test can inject a fault before the settings are read.
class DeviceSettingsModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearAsserts();
        frame = new wxFrame(nullptr, wxID_ANY, "settings");
        status = new wxStaticText(frame, wxID_ANY, wxString());
        // Done before any test calls Load, because the model reads the board's settings while it
        // is constructed.
        SetUpSettings();
    }
    void TearDown() override
    {
        // The model is reference-counted and the fixture holds the reference from its creation. It
        // is dropped while the status label it was given still exists, as the label goes with the
        // frame.
        if (model)
            model->DecRef();
        frame->Destroy();
    }

    zpCDeviceSettingsModel& Load()
    {
        board.Open();
        model = new zpCDeviceSettingsModel(board.holder, status);
        // Drops the traffic of opening and loading, so that WrittenValues counts just what the
        // test itself causes.
        board.bus.ClearLog();
        return *model;
    }

    // A fresh model on the settings the board had at the start.
    void Reload()
    {
        // Needs an earlier Load, which opened the board and left a model to release here.
        model->DecRef();
        // Keeps TearDown from releasing the same model a second time should anything below fail
        // before a new one is assigned.
        model = nullptr;
        // The board outlives the model, so edits that an earlier case saved or half wrote are
        // still on it. Everything is removed first, since SetUpSettings sets its own four settings
        // and would leave others in place.
        auto& settings = board.firmware->Settings();
        for (uint32_t code : settings.Codes())
            settings.Remove(code);
        SetUpSettings();
        model = new zpCDeviceSettingsModel(board.holder, status);
        board.bus.ClearLog();
    }
    void SetUpSettings()
    {
        auto& settings = board.firmware->Settings();
        // Numbers are stored as unsigned bit patterns: -5 becomes 0xFFFFFFFB here, and the model
        // has to show it as "-5" again.
        settings.SetNumber(Code("ZP_TEST_PUBLIC_INT32"), static_cast<uint32_t>(-5));
        settings.SetText(Code("ZP_TEST_PUBLIC_STRING"), "hello");
        settings.SetNumber(Code("ZP_TEST_FIXED_INT32"), 7);
        settings.SetNumber(Code("ZP_TEST_WRITEONLY_INT32"), 9);
        // Makes the saved copy equal to the working one, so a later difference between the two
        // comes from the test.
        settings.Save();
    }

    // Rows and columns count from 0. Column 0 is the name, 1 the type with its access, 2 the
    // value.
    wxString Cell(unsigned row, unsigned column) const
    {
        wxVariant value;
        model->GetValueByRow(value, row, column);
        return value.GetString();
    }
    // Takes the text as a cell editor would deliver it and returns whether the model accepted it.
    bool Edit(unsigned row, unsigned column, const wxString& text)
    {
        return model->SetValueByRow(wxVariant(text), row, column);
    }
    // Null when the board holds no such setting, which is how the tests recognise a deleted or
    // never written one.
    const zpSim::StoredSetting* Stored(const char* name) const
    {
        return board.firmware->Settings().Find(Code(name));
    }
    // Settings writes the page sent, by the setting's wire value.
    std::vector<uint16_t> WrittenValues() const
    {
        std::vector<uint16_t> values;
        for (const auto& t : board.Requests(Kind::ControlOut, kSettingsRequest))
            if ((t.setup.index & 0xFF) == kWrite)
                values.push_back(t.setup.value);
        return values;
    }

    SimUsb3Board board;
    wxFrame* frame = nullptr;
    wxStaticText* status = nullptr;
    zpCDeviceSettingsModel* model = nullptr;
};

TEST_F(DeviceSettingsModelTest, LoadsEveryListedSettingWithItsTypeAccessAndValue)
{
    zpCDeviceSettingsModel& m = Load();
    EXPECT_TRUE(m.IsValid());
    EXPECT_FALSE(m.IsFull());
    EXPECT_FALSE(m.IsModified());
    ASSERT_EQ(m.GetCount(), 4u);

    struct Expected
    {
        const char* name;
        const char* type;
        const char* value;
        bool valueEditable;
    };
    // In the order SetUpSettings stored them. The last column follows the access: a read-only
    // value is locked, while a write-only one can be edited although it is also shown.
    const Expected rows[] = {
        {"ZP_TEST_PUBLIC_INT32", "INT32 / RW", "-5", true},
        {"ZP_TEST_PUBLIC_STRING", "STRING / RW", "hello", true},
        {"ZP_TEST_FIXED_INT32", "INT32 / RO", "7", false},
        {"ZP_TEST_WRITEONLY_INT32", "INT32 / WO", "9", true},
    };
    for (unsigned row = 0; row < 4; ++row)
    {
        EXPECT_EQ(Cell(row, 0), rows[row].name) << row;
        EXPECT_EQ(Cell(row, 1), rows[row].type) << row;
        EXPECT_EQ(Cell(row, 2), rows[row].value) << row;
        EXPECT_TRUE(m.IsEnabledByRow(row, 0));
        EXPECT_EQ(m.IsEnabledByRow(row, 2), rows[row].valueEditable) << row;
    }

    // A fresh row shows nothing and only its name can be edited; adding alone is no change.
    m.AddRow();
    EXPECT_EQ(Cell(4, 0), "");
    EXPECT_EQ(Cell(4, 1), "");
    EXPECT_TRUE(m.IsEnabledByRow(4, 0));
    EXPECT_FALSE(m.IsEnabledByRow(4, 1));
    EXPECT_FALSE(m.IsEnabledByRow(4, 2));
    EXPECT_FALSE(m.IsModified());
}

TEST_F(DeviceSettingsModelTest, AnUnreadableListLeavesTheTableEmptyAndFull)
{
    zpSim::FaultRule refuse;
    refuse.kind = Kind::ControlIn;
    refuse.request = kSettingsRequest;
    // Injected ahead of Load, because the list is read in the model's constructor and a later
    // fault would miss it.
    board.bus.InjectFault(board.id, refuse);
    zpCDeviceSettingsModel& m = Load();

    EXPECT_FALSE(m.IsValid());
    EXPECT_TRUE(m.IsFull()) << "no rows may be added";
    EXPECT_EQ(m.GetCount(), 0u);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to retrieve the device settings list."), 1);
}

TEST_F(DeviceSettingsModelTest, NameEditsFollowTheRulesInOrder)
{
    zpCDeviceSettingsModel& m = Load();
    m.AddRow(); // row 5 (index 4)

    struct Case
    {
        const char* typed;
        bool accepted;
        const char* error; // status after the edit; empty when accepted
        const char* name;  // the row's name afterwards
    };
    // The cases run in turn on one row and build on each other. Names are put in upper case before
    // they are checked, so the lower-case duplicate is found, and the message counts rows from 1.
    // The first three leave the name empty because the row had none yet; the fourth gives it one,
    // the fifth enters the same name again and the sixth clears it.
    const Case cases[] = {
        {"zp_test_public_int32", false, "Setting \"ZP_TEST_PUBLIC_INT32\" is already present in row 1", ""},
        {"no_such_setting", false,
         "Unknown setting \"NO_SUCH_SETTING\", please check the device user manual.", ""},
        {"bad name!", false,
         "Invalid setting name \"BAD NAME!\": only letters, digits and underscores are allowed.", ""},
        {"zp_test_loop_int32", true, "", "ZP_TEST_LOOP_INT32"},
        // The row may keep its own name.
        {"ZP_TEST_LOOP_INT32", true, "", "ZP_TEST_LOOP_INT32"},
        {"", true, "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Edit(4, 0, c.typed), c.accepted) << c.typed;
        EXPECT_EQ(m.GetStatus().GetText(), c.error) << c.typed;
        EXPECT_EQ(m.GetStatus().IsError(), !c.accepted) << c.typed;
        EXPECT_EQ(m.GetRows()[4].name, c.name) << c.typed;
    }
    // Only the accepted rename counted as a change; clearing a name does not.
    EXPECT_TRUE(m.IsModified());
}

TEST_F(DeviceSettingsModelTest, RenamingClearsTheValueOnlyWhenTheTypeChanges)
{
    zpCDeviceSettingsModel& m = Load();
    // This must come first: it frees ZP_TEST_PUBLIC_INT32, which row 1 takes below and which would
    // otherwise be refused as already present.
    ASSERT_TRUE(Edit(0, 0, "ZP_TEST_LOOP_INT32")); // INT32 to INT32
    EXPECT_EQ(Cell(0, 2), "-5");
    ASSERT_TRUE(Edit(1, 0, "ZP_TEST_PUBLIC_INT32")); // STRING to INT32
    EXPECT_EQ(Cell(1, 1), "INT32 / RW");
    EXPECT_FALSE(m.GetRows()[1].value.has_value());
}

TEST_F(DeviceSettingsModelTest, ValueEditsAreCheckedAndARefusedOneKeepsTheRow)
{
    zpCDeviceSettingsModel& m = Load();
    const char* numericError = "Setting \"ZP_TEST_PUBLIC_INT32\" must have a numeric value.";
    struct Case
    {
        const char* typed;
        bool accepted;
    };
    // The limits are those of a signed 32-bit number, with the first value beyond each end
    // refused. A leading blank or plus sign is accepted, but a trailing blank, hexadecimal, an
    // exponent or an empty text is not.
    const Case numbers[] = {
        {"12 ", false},         {"0x10", false}, {"4294967295", false}, {"2147483648", false},
        {"-2147483649", false}, {"", false},     {"-", false},          {"1e3", false},
        {" 12", true},          {"-1", true},    {"+7", true},          {"2147483647", true},
        {"-2147483648", true},
    };
    for (const Case& c : numbers)
    {
        // Read anew for each case, since an accepted edit changes what a later refusal has to
        // preserve.
        const wxString before = Cell(0, 2);
        EXPECT_EQ(Edit(0, 2, c.typed), c.accepted) << c.typed;
        // An accepted text is kept as typed, not normalised: " 12" keeps its blank and "+7" its
        // sign.
        EXPECT_EQ(Cell(0, 2), c.accepted ? wxString(c.typed) : before) << c.typed;
        EXPECT_EQ(m.GetStatus().GetText(), c.accepted ? "" : numericError) << c.typed;
    }

    // Texts: the controller keeps 255 bytes; a longer one is refused, not cut.
    const wxString longest(wxUniChar('x'), 255);
    EXPECT_TRUE(Edit(1, 2, longest));
    // One byte too many, at 256, as each of these characters takes a single byte.
    EXPECT_FALSE(Edit(1, 2, longest + "y"));
    EXPECT_EQ(Cell(1, 2), longest);
    EXPECT_TRUE(m.GetStatus().IsError());
    EXPECT_TRUE(m.GetStatus().GetText().Contains("ZP_TEST_PUBLIC_STRING")) << m.GetStatus().GetText();
}

TEST_F(DeviceSettingsModelTest, SaveWritesRowsDeletesWhatIsGoneAndCommits)
{
    zpCDeviceSettingsModel& m = Load();
    ASSERT_TRUE(Edit(0, 2, "-1"));
    // The write-only row moves up from index 3 to 2, so the row added next gets index 3.
    m.RemoveRow(m.GetItem(2)); // ZP_TEST_FIXED_INT32
    m.AddRow();
    ASSERT_TRUE(Edit(3, 0, "zp_test_loop_int32"));
    ASSERT_TRUE(Edit(3, 2, "12"));
    m.AddRow(); // left without a name: skipped
    ASSERT_TRUE(m.IsModified());

    ASSERT_TRUE(m.Save());
    EXPECT_FALSE(m.IsModified());
    EXPECT_EQ(m.GetStatus().GetText(), "Device settings successfully saved.");
    EXPECT_FALSE(m.GetStatus().IsError());

    ASSERT_TRUE(Stored("ZP_TEST_PUBLIC_INT32"));
    EXPECT_EQ(Stored("ZP_TEST_PUBLIC_INT32")->number, 0xFFFFFFFFu) << "-1 as its bit pattern";
    EXPECT_EQ(Stored("ZP_TEST_PUBLIC_STRING")->text, "hello");
    EXPECT_EQ(Stored("ZP_TEST_LOOP_INT32")->number, 12u);
    EXPECT_EQ(Stored("ZP_TEST_FIXED_INT32"), nullptr);
    // Equal copies show that the commit came after the last write and the deletion; without it the
    // saved copy would still hold the old values.
    EXPECT_EQ(board.firmware->Settings().Saved(), board.firmware->Settings().Working()) << "committed";

    // Read-write rows are rewritten; the write-only value read at load is never sent back.
    const uint16_t publicInt = Code("ZP_TEST_PUBLIC_INT32") >> 16;
    // The upper 16 bits of a setting's code are what the write request carries as its value, so
    // these can be compared with WrittenValues.
    const uint16_t publicString = Code("ZP_TEST_PUBLIC_STRING") >> 16;
    const uint16_t loop = Code("ZP_TEST_LOOP_INT32") >> 16;
    // Writes follow the order of the rows. The nameless row adds nothing, and the deletion is left
    // out by the filter in WrittenValues.
    EXPECT_EQ(WrittenValues(), (std::vector<uint16_t>{publicInt, publicString, loop}));
}

TEST_F(DeviceSettingsModelTest, AWriteOnlyValueIsWrittenOnceWhenTheUserGivesIt)
{
    zpCDeviceSettingsModel& m = Load();
    const uint16_t writeOnly = Code("ZP_TEST_WRITEONLY_INT32") >> 16;
    ASSERT_TRUE(Edit(3, 2, "33"));
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(Stored("ZP_TEST_WRITEONLY_INT32")->number, 33u);
    const std::vector<uint16_t> first = WrittenValues();
    EXPECT_EQ(std::count(first.begin(), first.end(), writeOnly), 1);

    // Without this the write of the first save would be counted again in the second.
    board.bus.ClearLog();
    // Changes another row, so that the second save has something to write while the write-only row
    // stays untouched.
    ASSERT_TRUE(Edit(0, 2, "4"));
    ASSERT_TRUE(m.Save());
    const std::vector<uint16_t> second = WrittenValues();
    EXPECT_EQ(std::count(second.begin(), second.end(), writeOnly), 0) << "not sent again";
}

TEST_F(DeviceSettingsModelTest, RowsWithoutAValueDependOnTypeAndAccess)
{
    zpCDeviceSettingsModel& m = Load();
    // A write-only row without a value is skipped.
    m.AddRow();
    ASSERT_TRUE(Edit(4, 0, "zp_test_writeonly_string"));
    // A read-write text that lost its value by two type changes is written as an empty text.
    ASSERT_TRUE(Edit(1, 0, "zp_test_loop_int32"));
    // The first rename dropped "hello" by going from STRING to INT32, and going back does not
    // restore it. It also frees ZP_TEST_LOOP_INT32 for the row added further down.
    ASSERT_TRUE(Edit(1, 0, "zp_test_public_string"));
    ASSERT_FALSE(m.GetRows()[1].value.has_value());
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(Stored("ZP_TEST_WRITEONLY_STRING"), nullptr);
    ASSERT_TRUE(Stored("ZP_TEST_PUBLIC_STRING"));
    EXPECT_EQ(Stored("ZP_TEST_PUBLIC_STRING")->text, "");

    // A read-write number without a value stops Save at that row.
    m.AddRow();
    // Index 5 follows the four loaded rows and the write-only row added above. An empty text can
    // be written, but an empty number has no value to send.
    ASSERT_TRUE(Edit(5, 0, "zp_test_loop_int32"));
    EXPECT_FALSE(m.Save());
    EXPECT_EQ(m.GetStatus().GetText(), "Saving the value of device setting \"ZP_TEST_LOOP_INT32\" failed.");
    EXPECT_TRUE(m.IsModified());
}

// Which 0xBB write the board refuses, and what Save then does.
TEST_F(DeviceSettingsModelTest, SaveOnABoardThatRefuses)
{
    struct Case
    {
        const char* what;
        // Counts every ControlOut transfer on the settings request, so the deletion and the commit
        // take their turn after the two row writes.
        int skip; // settings writes let through before the fault
        bool saved;
        const char* status;
        const char* logged;
        wxLogLevel level;
    };
    // Rows written: PUBLIC_INT32, PUBLIC_STRING; then the deletion of FIXED_INT32; then the commit.
    const Case cases[] = {
        {"first write", 0, false, "Saving the value of device setting \"ZP_TEST_PUBLIC_INT32\" failed.",
         nullptr, wxLOG_Error},
        {"second write", 1, false, "Saving the value of device setting \"ZP_TEST_PUBLIC_STRING\" failed.",
         nullptr, wxLOG_Error},
        {"deletion", 2, true, "Device settings successfully saved.",
         "Failed to delete device setting \"ZP_TEST_FIXED_INT32\".", wxLOG_Warning},
        {"commit", 3, false, "", "Saving the device settings to NVRAM failed.", wxLOG_Error},
    };
    // Reload replaces an existing model on an opened board, so one has to be loaded before the
    // loop.
    Load();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reload();
        zpCDeviceSettingsModel& m = *model;
        // Gives Save a deletion to carry out and marks the model as modified, which the check
        // after Save relies on.
        m.RemoveRow(m.GetItem(2));
        // A copy, not a reference, so that it keeps the state from before Save for the comparison
        // at the end.
        const auto savedBefore = board.firmware->Settings().Saved();

        zpSim::FaultRule refuse;
        refuse.kind = Kind::ControlOut;
        refuse.request = kSettingsRequest;
        refuse.skip = c.skip;
        board.bus.InjectFault(board.id, refuse);
        WindowTest::ClearLog();

        EXPECT_EQ(m.Save(), c.saved);
        EXPECT_EQ(m.GetStatus().GetText(), c.status);
        // A refused deletion is no more than a warning: Save goes on to the commit and the model
        // counts as saved. After a refused row write or commit the changes stay pending.
        EXPECT_EQ(m.IsModified(), !c.saved);
        // A refused row write is reported in the status text, so those cases name no log message.
        // A refused commit does the reverse, leaving the status empty and logging an error.
        if (c.logged)
        {
            EXPECT_EQ(WindowTest::CountLog(c.level, c.logged), 1);
        }
        // The rows keep what the user entered.
        EXPECT_EQ(m.GetCount(), 3u);
        EXPECT_EQ(Cell(0, 2), "-5");
        // Compared with the saved copy because the working one may already have changed: in the
        // commit case the deletion has gone through by then.
        if (!c.saved)
            EXPECT_EQ(board.firmware->Settings().Saved(), savedBefore) << "nothing committed";
        else
            EXPECT_EQ(board.firmware->Settings().Saved(), board.firmware->Settings().Working());
    }
}

} // namespace
