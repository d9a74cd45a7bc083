// The reset-profile page on simulated USB 3.0 boards: loading the stored profiles (also erased
// and oversized ones), the hexadecimal cells, the fields' ranges, the tables' rows, saving with
// the board's answers. The page inside the settings editor is SettingsEditorPagesTest's.

#include "EditorDialog.h"
#include "HexRenderer.h"
#include "SimUsb3Board.h"
#include "WindowTest.h"
#include "platform/clock.h"
#include "zpCResetProfileWindow.h"
#include "zpResetProfile.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include <algorithm>
#include <memory>

namespace
{

using Kind = zpSim::TransferKind;
// The same request number serves reads (ControlIn) and writes (ControlOut), so the log filters and
// the injected faults always pair it with a direction.
constexpr uint8_t kProfileRequest = 0xB2;
// Indexes for the page's GetModel and GetEditor. Loops run from WireIns to Triggers, so the values
// have to stay consecutive.
enum Table : unsigned
{
    WireIns = 0,
    Registers = 1,
    Triggers = 2,
};
// Indexes for the page's GetField, from Location to ResetWait without a gap because a loop walks
// them. RegisterWait comes before ResetWait here, while SampleProfile fills the two members the
// other way round.
enum Field : unsigned
{
    Location = 0,
    Length = 1,
    DoneWait = 2,
    RegisterWait = 3,
    ResetWait = 4,
};

// The three waits differ (100, 200, 300), as do the table entries, so a field or column wired to
// the wrong member shows up as a wrong value.
zpTFPGAResetProfile SampleProfile()
{
    zpTFPGAResetProfile profile{};
    profile.magic = zpFPGARESETPROFILE_MAGIC;
    profile.configFileLocation = 16;
    profile.configFileLength = 340000;
    profile.doneWaitUS = 100;
    profile.resetWaitUS = 200;
    profile.registerWaitUS = 300;
    profile.wireInValues[0] = 5;
    profile.wireInValues[2] = 7; // behind the first zero: not listed
    profile.registerEntryCount = 2;
    profile.registerEntries[0] = {0x10, 0xAB};
    profile.registerEntries[1] = {0x20, 0xCD};
    profile.triggerEntryCount = 1;
    profile.triggerEntries[0] = {0x40, 0x3};
    return profile;
}

// Reads a cell through the variant, the way the list control asks the model for it.
uint32_t Cell(ResetProfileEntriesModel& model, unsigned row, unsigned column)
{
    wxVariant value;
    model.GetValueByRow(value, row, column);
    return static_cast<uint32_t>(value.GetLong());
}

// A test first prepares the firmware with Store, then calls Open, then loads with
// TransferDataToWindow. The page is a child of the frame and goes with it.
class ResetProfileWindowTest : public testing::Test
{
protected:
    ResetProfileWindowTest() : useClock(clock)
    {
        // These records are shared by the tests of the program, so each test starts by emptying
        // them; otherwise its counts would include entries of an earlier one.
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        WindowTest::ClearAsserts();
        frame = new wxFrame(nullptr, wxID_ANY, "profile");
    }
    ~ResetProfileWindowTest() override
    {
        // The frame's deletion is deferred, and pumping events lets it happen here, while the
        // board, the holder and the clock still exist: members are destroyed only after this body
        // has ended.
        frame->Destroy();
        WindowTest::Pump(20);
    }

    void Store(int method, const zpTFPGAResetProfile& profile)
    {
        // Writes the encoded record straight into the firmware's memory, past the USB bus, so that
        // preparing a board adds no transfer to the log.
        const zpTResetProfileBytes bytes = zpEncodeResetProfile(profile);
        std::copy(bytes.begin(), bytes.end(), board.firmware->StoredResetProfile(method).begin());
    }
    zpTFPGAResetProfile Stored(int method)
    {
        // Decodes what the firmware holds, not what the page shows, so a test can tell a saved
        // edit from one that is still pending.
        zpTResetProfileBytes bytes{};
        std::copy_n(board.firmware->StoredResetProfile(method).begin(), bytes.size(), bytes.begin());
        return zpDecodeResetProfile(bytes);
    }

    zpCResetProfileWindow& Open()
    {
        board.Open();
        page = new zpCResetProfileWindow(frame, board.holder);
        // The log is emptied after opening the device and building the page, so that later checks
        // see the transfers of loading and saving alone.
        board.bus.ClearLog();
        return *page;
    }

    void Type(Field field, const wxString& text)
    {
        // SetValue resets the control's modified flag, so MarkDirty has to come second; in the
        // other order the text would look like one the program had set.
        page->GetField(field)->SetValue(text);
        page->GetField(field)->MarkDirty();
    }

    bool SaveEnabled()
    {
        // The button gets its state in idle processing, which does not happen by itself in a test;
        // without this call the answer could be that of an earlier moment.
        WindowTest::RunIdleProcessing(page);
        return page->GetSaveButton()->IsEnabled();
    }

    void ClickSave() { Click(*page, wxID_SAVE); }

    // The profile writes the board took.
    std::vector<zpSim::LoggedTransfer> ProfileWrites()
    {
        // A stalled write is logged as well, with ok false. It is left out here, so a failed save
        // followed by a good one counts as one write.
        std::vector<zpSim::LoggedTransfer> writes;
        for (const zpSim::LoggedTransfer& t : board.Requests(Kind::ControlOut, kProfileRequest))
            if (t.ok)
                writes.push_back(t);
        return writes;
    }

    // Declared before useClock, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse.
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock useClock;
    SimUsb3Board board;
    wxFrame* frame = nullptr;
    // Null until Open; a test that loops over cases uses this to open the board once.
    zpCResetProfileWindow* page = nullptr;
};

TEST_F(ResetProfileWindowTest, LoadShowsTheFieldsAndTheListsOfTheChosenMethod)
{
    // Both methods get their records before the board is opened. They differ in doneWaitUS (100
    // and 999) and in their lists, so the checks can tell which one the page shows.
    Store(0, SampleProfile());
    zpTFPGAResetProfile jtag{};
    jtag.magic = zpFPGARESETPROFILE_MAGIC;
    jtag.doneWaitUS = 999;
    Store(1, jtag);
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());

    EXPECT_EQ(page->GetField(Location)->GetValue(), "16");
    EXPECT_EQ(page->GetField(Length)->GetValue(), "340000");
    EXPECT_EQ(page->GetField(DoneWait)->GetValue(), "100");
    EXPECT_EQ(page->GetField(RegisterWait)->GetValue(), "300");
    EXPECT_EQ(page->GetField(ResetWait)->GetValue(), "200");
    EXPECT_EQ(page->GetModel(WireIns)->GetCount(), 1u) << "wire-ins end at the first zero";
    EXPECT_EQ(page->GetModel(Registers)->GetCount(), 2u);
    EXPECT_EQ(page->GetModel(Triggers)->GetCount(), 1u);
    // Row 1 is the second register entry, {0x20, 0xCD}: column 0 holds the address, column 1 the
    // data.
    EXPECT_EQ(Cell(*page->GetModel(Registers), 1, 0), 0x20u);
    EXPECT_EQ(Cell(*page->GetModel(Registers), 1, 1), 0xCDu);
    EXPECT_FALSE(SaveEnabled());
    const auto reads = board.Requests(Kind::ControlIn, kProfileRequest);
    ASSERT_EQ(reads.size(), 1u);
    // The request's index is the method plus 2: method 0 reads index 2, method 1 reads index 3.
    EXPECT_EQ(reads[0].setup.index, 2) << "the boot configuration's profile";

    // Another method reloads at once and drops the edits made to the first.
    page->GetModel(Registers)->AddRow();
    EXPECT_TRUE(SaveEnabled());
    page->GetMethodChoice()->SetSelection(1);
    // SetSelection sends no event in wxWidgets, so the choice event is built by hand and sent to
    // the control, as a user's click would do.
    wxCommandEvent choose(wxEVT_CHOICE, page->GetMethodChoice()->GetId());
    choose.SetInt(1);
    page->GetMethodChoice()->ProcessWindowEvent(choose);
    EXPECT_EQ(board.Requests(Kind::ControlIn, kProfileRequest).back().setup.index, 3);
    EXPECT_EQ(page->GetField(DoneWait)->GetValue(), "999");
    // The second record has no registers: neither the sample's two rows nor the row added above
    // may be left.
    EXPECT_EQ(page->GetModel(Registers)->GetCount(), 0u);
    EXPECT_FALSE(SaveEnabled());
}

// Shown as the settings editor shows it: the lists' add and remove buttons are never squeezed
// below their size, which GTK would warn about.
TEST_F(ResetProfileWindowTest, ThePageIsLaidOutWithoutToolkitWarnings)
{
    Store(0, SampleProfile());
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());
    // Emptied just before the layout, so that warnings from building and loading the page do not
    // count. The frame must really reach the screen, since GTK gives sizes to its widgets only on
    // the way there.
    WindowTest::ClearGtkWarnings();
    frame->Fit();
    frame->Show();
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>());
}

TEST_F(ResetProfileWindowTest, AnErasedProfileShowsZerosAndEmptyLists)
{
    // Erased flash reads 0xFF in each byte. Taken literally, each 32-bit field would show
    // 4294967295 and the counts would exceed the lists.
    std::fill(board.firmware->StoredResetProfile(0).begin(), board.firmware->StoredResetProfile(0).end(),
              0xFF);
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());
    for (unsigned field = Location; field <= ResetWait; ++field)
        EXPECT_EQ(page->GetField(field)->GetValue(), "0");
    for (unsigned table = WireIns; table <= Triggers; ++table)
        EXPECT_EQ(page->GetModel(table)->GetCount(), 0u);
    EXPECT_FALSE(SaveEnabled());
}

// Counts beyond the lists' room would have the tables read past the record: such a profile is
// refused and the page keeps what it showed.
TEST_F(ResetProfileWindowTest, AProfileWithMoreEntriesThanTheListsHoldIsRefused)
{
    struct Case
    {
        uint32_t registers;
        uint32_t triggers;
        const char* message;
    };
    // The first two cases lie one above the limits of 256 and 32. The third would be -1 if the
    // count were handled as a signed number, and would then slip under the limit.
    for (const Case& c :
         {Case{257, 0, "The device's reset profile lists 257 registers, more than the 256 it can hold."},
          Case{0, 33, "The device's reset profile lists 33 trigger ins, more than the 32 it can hold."},
          Case{0xFFFFFFFF, 0,
               "The device's reset profile lists 4294967295 registers, more than the 256 it can "
               "hold."}})
    {
        SCOPED_TRACE(c.message);
        // Each case starts from a good record that loads, so there is a known state for the page
        // to keep when the bad one is refused.
        Store(0, SampleProfile());
        // The first case opens the board and the later ones go on with the same page, so a refusal
        // must not keep the next good load from working.
        if (!page)
            Open();
        ASSERT_TRUE(page->TransferDataToWindow());
        zpTFPGAResetProfile bad = SampleProfile();
        bad.registerEntryCount = c.registers;
        bad.triggerEntryCount = c.triggers;
        Store(0, bad);

        EXPECT_FALSE(page->TransferDataToWindow());
        EXPECT_TRUE(page->GetStatus().IsError());
        EXPECT_EQ(page->GetStatus().GetText(), c.message);
        EXPECT_EQ(page->GetModel(Registers)->GetCount(), 2u) << "the tables keep the last profile";
        // The edited record has to stay as well as the rows: a later save sends that record.
        EXPECT_EQ(page->GetEditedProfile().registerEntryCount, 2u);
        EXPECT_FALSE(SaveEnabled());
    }
}

TEST_F(ResetProfileWindowTest, AFailedReadSaysWhyAndKeepsThePage)
{
    Store(0, SampleProfile());
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());
    // Set after the good load, so the second read is the one that stalls and the page has values
    // to keep.
    board.bus.InjectFault(board.id, {Kind::ControlIn, zpSim::FaultKind::Stall, kProfileRequest});
    EXPECT_FALSE(page->TransferDataToWindow());
    EXPECT_EQ(page->GetStatus().GetText(),
              "Device error: " + wxString::FromUTF8(zpCTavrel::GetErrorString(zpCTavrelTypes::Failed)));
    EXPECT_EQ(page->GetField(Location)->GetValue(), "16");
    EXPECT_EQ(page->GetModel(Registers)->GetCount(), 2u);
}

TEST(HexCells, TakeHexadecimalAfterThePrefixAndDecimalOtherwise)
{
    struct Case
    {
        const char* text;
        bool accepted;
        uint32_t value;
    };
    // The pairs mark the edges of 32 bits: 4294967295 and 0xffffffff are taken, 4294967296 and
    // 0x100000000, each one more, are not. A prefix without digits, a sign and trailing letters
    // are refused too.
    for (const Case& c :
         {Case{"0x1F", true, 31}, Case{"0X1f", true, 31}, Case{"31", true, 31},
          Case{"0xffffffff", true, 0xFFFFFFFF}, Case{"4294967295", true, 0xFFFFFFFF}, Case{"0x", false, 0},
          Case{"", false, 0}, Case{"4294967296", false, 0}, Case{"0x100000000", false, 0},
          Case{"-1", false, 0}, Case{"12abc", false, 0}, Case{"0x1g", false, 0}})
    {
        SCOPED_TRACE(c.text);
        HexRenderer renderer(wxDATAVIEW_CELL_EDITABLE);
        wxVariant value(wxString(c.text));
        // Validate also rewrites the variant: an accepted "0x1F" leaves the number 31 in it, which
        // the check below reads.
        EXPECT_EQ(renderer.Validate(value), c.accepted);
        if (c.accepted)
        {
            // Where long has 32 bits, 0xFFFFFFFF turns into -1; the expected value goes through
            // the same cast, so the comparison holds there too.
            EXPECT_EQ(value.GetLong(), static_cast<long>(c.value));
        }
    }
    // The format has a fixed width of eight lower-case digits: 31 is 1f, padded with six zeros.
    EXPECT_EQ(HexRenderer::Format(31), "0x0000001f");
    EXPECT_EQ(HexRenderer::Format(0xFFFFFFFF), "0xffffffff");
}

TEST_F(ResetProfileWindowTest, TheListsGrowToTheirLimitsAndCloseUpOnRemoval)
{
    Store(0, SampleProfile());
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());

    // Wire-ins 5, 0, 7: adding shows the record's values at the next endpoints.
    ResetProfileEntriesModel& wireIns = *page->GetModel(WireIns);
    wireIns.AddRow();
    EXPECT_EQ(Cell(wireIns, 1, 0), 1u);
    EXPECT_EQ(Cell(wireIns, 1, 1), 0u);
    wireIns.AddRow();
    EXPECT_EQ(Cell(wireIns, 2, 0), 2u);
    EXPECT_EQ(Cell(wireIns, 2, 1), 7u);
    // Removal shifts the later values down by one endpoint and clears the freed place: 5, 0, 7
    // becomes 0, 7, 0. The address column is the endpoint's number, so a wire-in's value changes
    // its endpoint here.
    wireIns.RemoveRow(wireIns.GetItem(0));
    EXPECT_EQ(page->GetEditedProfile().wireInValues[0], 0u);
    EXPECT_EQ(page->GetEditedProfile().wireInValues[1], 7u);
    EXPECT_EQ(page->GetEditedProfile().wireInValues[2], 0u);

    ResetProfileEntriesModel& registers = *page->GetModel(Registers);
    // Of the entries 0x10 and 0x20 the first goes, so 0x20 moves to index 0 and the count drops
    // from 2 to 1.
    registers.RemoveRow(registers.GetItem(0));
    EXPECT_EQ(page->GetEditedProfile().registerEntryCount, 1u);
    EXPECT_EQ(page->GetEditedProfile().registerEntries[0].address, 0x20u);
    EXPECT_EQ(page->GetEditedProfile().registerEntries[1].address, 0u) << "the freed entry is cleared";

    for (Table table : {WireIns, Registers, Triggers})
    {
        ResetProfileEntriesModel& model = *page->GetModel(table);
        // Adds until the model itself reports that it is full, then compares with its stated
        // maximum; the two have to agree, or the loop would stop early or run on.
        while (!model.IsFull())
            model.AddRow();
        EXPECT_EQ(model.GetCount(), model.GetMaxRows());
    }
    EXPECT_EQ(page->GetEditedProfile().registerEntryCount, 256u);
    EXPECT_EQ(page->GetEditedProfile().triggerEntryCount, 32u);
    // The adaptor stands between the model and the list's buttons, so asking it tests the rule the
    // add button follows.
    EditableDataViewAdaptor adaptor(*page->GetModel(Triggers), page->GetEditor(Triggers)->GetDataView());
    EXPECT_FALSE(adaptor.CanAdd()) << "the add button is disabled at the limit";
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

TEST_F(ResetProfileWindowTest, TriggerAddressesOutsideTheTriggerInRangeAreVetoed)
{
    Store(0, SampleProfile());
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());
    wxDataViewCtrl* view = page->GetEditor(Triggers)->GetDataView();
    const wxDataViewItem item = page->GetModel(Triggers)->GetItem(0);

    struct Case
    {
        unsigned column;
        long value;
        bool allowed;
    };
    // Both ends of the range and their neighbours outside it: 0x3F and 0x60 are refused, 0x40 and
    // 0x5F pass. The last case puts 0x3F into column 1, the data, where the address range does not
    // apply.
    for (const Case& c : {Case{0, 0x3F, false}, Case{0, 0x60, false}, Case{0, 0x40, true},
                          Case{0, 0x5F, true}, Case{1, 0x3F, true}})
    {
        SCOPED_TRACE(c.value);
        // Sent to the list by hand, as if the cell's editor had just closed with this value; a
        // handler refuses the value by vetoing the event.
        wxDataViewEvent done(wxEVT_DATAVIEW_ITEM_EDITING_DONE, view, view->GetColumn(c.column), item);
        done.SetValue(wxVariant(c.value));
        view->ProcessWindowEvent(done);
        EXPECT_EQ(done.IsAllowed(), c.allowed);
        if (c.allowed)
        {
            // The two refused cases came first and left their message, so this also shows that an
            // accepted edit clears it.
            EXPECT_TRUE(page->GetStatus().GetText().empty());
        }
        else
        {
            EXPECT_EQ(page->GetStatus().GetText(), "Trigger in addresses must be in range 0x40..0x5f");
        }
    }
}

TEST_F(ResetProfileWindowTest, AFieldOutOfItsRangeIsNotSavedAndTheInputStays)
{
    Store(0, SampleProfile());
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());

    // One above the limit of 1000000.
    Type(DoneWait, "1000001");
    EXPECT_TRUE(SaveEnabled()) << "a typed number that differs is a change";
    ClickSave();
    EXPECT_TRUE(ProfileWrites().empty());
    EXPECT_EQ(page->GetField(DoneWait)->GetValue(), "1000001");
    EXPECT_EQ(page->GetStatus().GetText(),
              wxString::FromUTF8("Done wait delay (μs) must be a number from 0 to 1000000."));
    EXPECT_TRUE(page->GetStatus().IsError());
    // Not a number at all, and tried through TransferDataFromWindow, the way the dialog's OK
    // takes.
    Type(DoneWait, "12x");
    EXPECT_FALSE(page->TransferDataFromWindow()) << "the editor's OK refuses it as well";
    EXPECT_TRUE(ProfileWrites().empty());

    // Both fields at their upper ends: the wait at 1000000, the location at the largest 32-bit
    // value, which must not be cut or turned negative on its way to the board.
    Type(DoneWait, "1000000");
    Type(Location, "4294967295");
    ClickSave();
    ASSERT_EQ(ProfileWrites().size(), 1u);
    EXPECT_EQ(Stored(0).doneWaitUS, 1000000u);
    EXPECT_EQ(Stored(0).configFileLocation, 4294967295u);
    EXPECT_EQ(page->GetStatus().GetText(), "Reset profile saved.");
    EXPECT_FALSE(page->GetStatus().IsError());
    EXPECT_FALSE(SaveEnabled());
}

// The board's answer decides: 0 saves, -19 (a trigger left at address 0) and a failed transfer
// keep the edits unsaved.
TEST_F(ResetProfileWindowTest, SaveReportsWhatTheBoardAnswered)
{
    Store(0, SampleProfile());
    Open();
    ASSERT_TRUE(page->TransferDataToWindow());

    page->GetModel(Triggers)->AddRow(); // address 0
    // The added trigger has address 0, outside the range 0x40 to 0x5F, so the check of the record
    // fails and no transfer is made.
    EXPECT_FALSE(page->DoSave());
    EXPECT_EQ(page->GetStatus().GetText(), "Save failed: invalid reset profile");
    EXPECT_TRUE(page->GetStatus().IsError());
    EXPECT_TRUE(ProfileWrites().empty()) << "refused before it reaches the board";
    EXPECT_TRUE(SaveEnabled());
    // Row 1 is the one just added; without it the record is valid again and the following saves
    // get as far as the bus.
    page->GetModel(Triggers)->RemoveRow(page->GetModel(Triggers)->GetItem(1));

    page->GetModel(Registers)->SetValueByRow(wxVariant(0x77L), 0, 1);
    // The stall hits the next write only: the first DoSave fails on it and the second, with the
    // same edits, goes through.
    board.bus.InjectFault(board.id, {Kind::ControlOut, zpSim::FaultKind::Stall, kProfileRequest});
    EXPECT_FALSE(page->DoSave());
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Failed to save reset profile to the device: unexpected error -1"),
        1);
    // The board must still hold the old 0xAB while the page keeps 0x77 as an unsaved edit.
    EXPECT_EQ(Stored(0).registerEntries[0].data, 0xABu);
    EXPECT_TRUE(SaveEnabled());

    // Saves again without a new edit, which works only if the failed attempt left the changes in
    // the page.
    EXPECT_TRUE(page->DoSave());
    EXPECT_EQ(page->GetStatus().GetText(), "Reset profile saved.");
    const zpTFPGAResetProfile stored = Stored(0);
    EXPECT_EQ(stored.magic, zpFPGARESETPROFILE_MAGIC);
    EXPECT_EQ(stored.registerEntries[0].data, 0x77u);
    EXPECT_EQ(stored.triggerEntryCount, 1u);
    EXPECT_EQ(stored.wireInValues[2], 7u) << "the whole record goes back, also what the lists do not show";
    const auto writes = ProfileWrites();
    // The stalled attempt is filtered out by ProfileWrites, which leaves the successful one.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.back().setup.index, 2);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_TRUE(board.holder.TryLock()) << "the worker released the device";
    EXPECT_TRUE(frame->IsEnabled());
}

} // namespace
