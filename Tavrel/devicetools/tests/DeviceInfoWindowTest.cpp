// The device information page on simulated USB 3.0 boards: the identity, firmware, USB and flash
// rows, the FMC EEPROM of the card (a manufacturer's image, an 8-bit card, hostile images), the
// boot choice, a read that fails on its thread, and a page closed while its thread still reads.

#include "FruImage.h"
#include "SimUsb3Board.h"
#include "WindowTest.h"
#include "zpCDeviceInfoWindow.h"

#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stattext.h>

#include <thread>

namespace
{

using Kind = zpSim::TransferKind;
constexpr uint8_t kRegionRequest = 0xBC;
constexpr uint8_t kFirmwareConfigRequest = 0xB3;
// Generous: the reading thread competes with other builds for the machine.
constexpr int kReadTimeoutMs = 60000;

void SetField(std::array<uint8_t, 128>& field, const std::string& text)
{
    field.fill(0);
    std::copy(text.begin(), text.end(), field.begin());
}

class DeviceInfoWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        WindowTest::ClearAsserts();
        frame = new wxFrame(nullptr, wxID_ANY, "device info");
    }
    void TearDown() override
    {
        ClosePage();
        frame->Destroy();
        WindowTest::Pump(20);
    }

    // Closes the page and waits until its reading thread has let go of the device, which must
    // not outlive the simulated board.
    void ClosePage()
    {
        if (!page)
            return;
        const std::weak_ptr<zpCFirmwareThreadInfo> record = page->GetThreadRecord();
        page->Destroy();
        page = nullptr;
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return record.expired(); }, kReadTimeoutMs));
    }

    // The page on the board, once its information has arrived.
    zpCDeviceInfoWindow* ShowPage(SimUsb3Board& board)
    {
        page = new zpCDeviceInfoWindow(frame, board.Open());
        frame->Show();
        board.bus.ClearLog();
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return page->IsShowingDescription() || page->HasFailed(); },
                                          kReadTimeoutMs));
        EXPECT_TRUE(page->IsShowingDescription());
        return page;
    }

    wxPGProperty* Row(const char* name) const
    {
        wxPGProperty* row = page->GetGrid()->GetPropertyByName(name);
        EXPECT_TRUE(row) << name;
        return row;
    }
    wxString Text(const char* name) const
    {
        wxPGProperty* row = Row(name);
        return row ? row->GetValueAsString() : wxString("<missing>");
    }
    bool Hidden(const char* name) const
    {
        wxPGProperty* row = Row(name);
        return !row || row->HasFlag(wxPG_PROP_HIDDEN);
    }
    bool Checked(const char* name) const
    {
        wxPGProperty* row = Row(name);
        return row && row->GetValue().GetBool();
    }
    // The labels and values of the load rows, in order.
    std::vector<std::pair<wxString, double>> Loads() const
    {
        std::vector<std::pair<wxString, double>> loads;
        wxPGProperty* category = Row("FMCLoads");
        for (unsigned i = 0; category && i < category->GetChildCount(); ++i)
            loads.emplace_back(category->Item(i)->GetLabel(), category->Item(i)->GetValue().GetDouble());
        return loads;
    }

    wxFrame* frame = nullptr;
    zpCDeviceInfoWindow* page = nullptr;
};

TEST_F(DeviceInfoWindowTest, ShowsTheBoardsIdentityFirmwareUsbAndFlash)
{
    zpTUsb3SimBoardOptions options = BoardOptions(kSettingsAndRegions | 0x08); // and extended information
    options.infoByte9 = 7;                                                     // the boot loader's version
    SimUsb3Board board(options);
    SetField(board.firmware->Identity(0).manufacturer, "Acme Labs");
    SetField(board.firmware->Identity(0).product, "Bench QB");
    ShowPage(board);

    zpTUSBIdentifiers usb{};
    board.holder.Lock()->GetDeviceUsbIdentity(&usb);

    EXPECT_EQ(Text("Manufacturer"), "Acme Labs");
    EXPECT_EQ(Text("Product"), "Bench QB");
    EXPECT_EQ(Text("DeviceID"), "Bench board");
    EXPECT_EQ(Text("Serial"), "1A2B3C4D5E");
    // The two firmwares differ: one row each, no common one.
    EXPECT_TRUE(Hidden("FWVersion"));
    EXPECT_EQ(Text("FWVersionRunning"), "Running firmware");
    EXPECT_EQ(Text("FWVersionFactory"), "Factory firmware");
    EXPECT_EQ(Text("BootloaderVersion"), "7");

    EXPECT_EQ(Text("Protocol"), "USB 3.0");
    EXPECT_EQ(Text("Speed"), "Super Speed");
    EXPECT_EQ(Text("VID"), wxString::Format("%04x", usb.vendorID));
    EXPECT_EQ(Text("PID"), wxString::Format("%04x", usb.productID));
    EXPECT_TRUE(Hidden("Interface")) << "a single-interface board";

    EXPECT_EQ(Text("ConfigFlash"), "System Flash");
    const std::pair<const char*, const char*> flash[] = {
        {"SystemFlashSectorCount", "256"},   {"SystemFlashSectorSize", "65536"},
        {"SystemFlashPageSize", "256"},      {"SystemFlashMinUserSector", "16"},
        {"SystemFlashMaxUserSector", "255"}, {"FPGAFlashSectorCount", "256"},
        {"FPGAFlashSectorSize", "65536"},    {"FPGAFlashPageSize", "256"},
        {"FPGAFlashMinUserSector", "0"},     {"FPGAFlashMaxUserSector", "255"},
    };
    for (const auto& [name, value] : flash)
        EXPECT_EQ(Text(name), value) << name;

    EXPECT_TRUE(Checked("FMCEEPROM"));
    EXPECT_TRUE(Checked("ResetProfiles"));
    EXPECT_FALSE(Checked("QuadConfigFlash"));
    EXPECT_TRUE(Checked("Sensors")) << "the model has its sensors whatever the board reports";
    EXPECT_TRUE(Checked("Settings"));
    for (const char* name : {"Manufacturer", "FMCEEPROM", "SystemFlashSectorCount", "BoardProduct"})
        EXPECT_TRUE(Row(name)->HasFlag(wxPG_PROP_READONLY)) << name;
}

TEST_F(DeviceInfoWindowTest, FirmwareTextsAndTheirFallbacks)
{
    struct Case
    {
        const char* what;
        const char* factory;
        const char* running;
        const char* manufacturer;
        const char* version; // the single version row; null: two rows
    };
    const Case cases[] = {
        {"equal texts", "1.4", "1.4", "Zephlon", "1.4"},
        // Empty texts: the maker's name, and the version the board reports.
        {"empty texts", "", "", "Zephlon", "2.0"},
        {"factory only", "1.4", "", "Zephlon", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SimUsb3Board board;
        SetField(board.firmware->Identity(0).firmware, c.factory);
        SetField(board.firmware->Identity(1).firmware, c.running);
        SetField(board.firmware->Identity(0).manufacturer, "");
        SetField(board.firmware->Identity(0).product, "");
        ShowPage(board);
        zpTDeviceInfo info{};
        board.holder.Lock()->GetDeviceInfo(&info);

        EXPECT_EQ(Text("Manufacturer"), c.manufacturer);
        EXPECT_EQ(Text("Product"), wxString(info.productName)) << "the board's model name";
        if (c.version)
        {
            EXPECT_EQ(Text("FWVersion"), c.version);
            EXPECT_TRUE(Hidden("FWVersionRunning"));
            EXPECT_TRUE(Hidden("FWVersionFactory"));
        }
        else
        {
            EXPECT_TRUE(Hidden("FWVersion"));
            EXPECT_EQ(Text("FWVersionFactory"), c.factory);
            EXPECT_EQ(Text("FWVersionRunning"), c.running);
        }
        EXPECT_TRUE(Hidden("BootloaderVersion")) << "no extended information";
        ClosePage();
    }
}

TEST_F(DeviceInfoWindowTest, BoardModelsDecideTheFlashInterfaceAndFeatureRows)
{
    struct Case
    {
        int32_t product;
        const char* configFlash;
        const char* fpgaSectors;
        bool quad, resetProfiles, fmc;
        const char* interfaceRow; // null: hidden
    };
    const Case cases[] = {
        {ZP_PRODUCT_QB5200AU25P, "FPGA Flash", "512", true, false, false, nullptr},
        {ZP_PRODUCT_QB5100KU060, "FPGA Flash", "512", true, false, true, "1 of 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.product);
        SimUsb3Board board(BoardOptions(), c.product);
        ShowPage(board);
        EXPECT_EQ(Text("ConfigFlash"), c.configFlash);
        EXPECT_EQ(Text("FPGAFlashSectorCount"), c.fpgaSectors);
        EXPECT_EQ(Checked("QuadConfigFlash"), c.quad);
        EXPECT_EQ(Checked("ResetProfiles"), c.resetProfiles);
        EXPECT_EQ(Checked("FMCEEPROM"), c.fmc);
        EXPECT_EQ(Hidden("FMCPeripheral"), !c.fmc);
        if (c.interfaceRow)
        {
            EXPECT_EQ(Text("Interface"), c.interfaceRow);
        }
        else
        {
            EXPECT_TRUE(Hidden("Interface"));
        }
        // A board without the card's EEPROM is not asked for it.
        if (!c.fmc)
        {
            EXPECT_TRUE(board.Requests(Kind::ControlIn, kRegionRequest).empty());
        }
        ClosePage();
    }
}

// The card's EEPROM as the board holds it: region 4 (16-bit addressing, sim region 1) is tried
// first, then region 5 (8-bit addressing, sim region 2).
TEST_F(DeviceInfoWindowTest, TheFmcEepromOfTheCard)
{
    // Records at byte 1600 of the 256 bytes, a product area cut off by the end, and a board area
    // in the last 8 bytes whose first field claims 63 bytes of which one is there.
    FruImage hostile(256);
    hostile.Header(31, 30, 200);
    hostile.Put(240, {1, 8, 0, 0xC5, 'x', 'y', 0xFF});
    hostile.Put(248, {1, 8, 0, 0, 0, 0, 0xFF, 'A'});

    struct Case
    {
        const char* what;
        std::vector<uint8_t> region4, region5;
        const char* boardManufacturer;
        const char* productProduct;
        std::vector<std::pair<wxString, double>> loads;
        uint32_t region5Bytes; // bytes read from region 5
    };
    const std::vector<std::pair<wxString, double>> goodLoads = {{"Output 3", 5.0}, {"Output 0", 3.3}};
    const Case cases[] = {
        {"16-bit card", GoodCard(8192).bytes, {}, "Acme Mezz", "ADC-4 card", goodLoads, 0},
        {"8-bit card", {}, GoodCard(256).bytes, "Acme Mezz", "ADC-4 card", goodLoads, 16 + 256},
        {"hostile 8-bit card", {}, hostile.bytes, "A", "", {}, 16 + 256},
        {"erased", {}, {}, "", "", {}, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SimUsb3Board board;
        std::copy(c.region4.begin(), c.region4.end(), board.firmware->Region(1).begin());
        std::copy(c.region5.begin(), c.region5.end(), board.firmware->Region(2).begin());
        ShowPage(board);

        EXPECT_FALSE(Hidden("FMCPeripheral"));
        EXPECT_EQ(Text("BoardManufacturer"), c.boardManufacturer);
        EXPECT_EQ(Text("ProductProduct"), c.productProduct);
        EXPECT_EQ(Hidden("FMCLoads"), c.loads.empty());
        const auto loads = Loads();
        ASSERT_EQ(loads.size(), c.loads.size());
        for (size_t i = 0; i < loads.size(); ++i)
        {
            EXPECT_EQ(loads[i].first, c.loads[i].first);
            EXPECT_NEAR(loads[i].second, c.loads[i].second, 1e-6);
        }

        uint32_t region5 = 0;
        for (const zpSim::LoggedTransfer& t : board.Requests(Kind::ControlIn, kRegionRequest))
            if (t.setup.value == 2)
                region5 += t.setup.length;
        EXPECT_EQ(region5, c.region5Bytes);
        ClosePage();
    }

    // The rest of a good card's rows.
    SimUsb3Board board;
    std::copy_n(GoodCard(8192).bytes.begin(), 8192, board.firmware->Region(1).begin());
    ShowPage(board);
    const std::pair<const char*, const char*> rows[] = {
        {"BoardProduct", "ADC-4"}, {"BoardPart", "PN-77"},          {"BoardSerial", "SN1234"},
        {"BoardFRU", "fru.bin"},   {"ProductManufacturer", "Acme"}, {"ProductPart", "M-4"},
        {"ProductSerial", "S99"},  {"ProductVersion", "rev B"},     {"ProductAssetTag", "TAG-1"},
        {"ProductFRU", "p.fru"},
    };
    for (const auto& [name, value] : rows)
        EXPECT_EQ(Text(name), value) << name;
}

// The read holds the device lock from start to end: while someone else holds it the page waits.
TEST_F(DeviceInfoWindowTest, ReadsUnderTheDeviceLock)
{
    SimUsb3Board board;
    zpCTavrelMT& holder = board.Open();
    page = new zpCDeviceInfoWindow(frame, holder); // reads the boot choice under the lock itself
    {
        zpCTavrelMT::LockedDevice locked = holder.Lock();
        board.bus.ClearLog();
        WindowTest::Pump(200);
        EXPECT_FALSE(page->IsShowingDescription());
        EXPECT_TRUE(board.Requests(Kind::ControlIn, kFirmwareConfigRequest).empty()) << "no traffic yet";
    }
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return page->IsShowingDescription(); }, kReadTimeoutMs));
}

TEST_F(DeviceInfoWindowTest, TheBootChoiceShowsAndSetsTheFirmwareTheBoardBoots)
{
    SimUsb3Board board;
    ShowPage(board);
    auto* choice = dynamic_cast<wxChoice*>(page->FindWindow("choice_fw"));
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->IsShown()) << "outside the editor";
    EXPECT_EQ(choice->GetSelection(), int(board.firmware->BootChoice()));

    auto choose = [&](int index)
    {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->ProcessWindowEvent(event);
    };
    choose(0);
    EXPECT_EQ(board.firmware->BootChoice(), 0);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to set boot firmware."), 0);

    zpSim::FaultRule refuse;
    refuse.kind = Kind::ControlOut;
    refuse.request = kFirmwareConfigRequest;
    board.bus.InjectFault(board.id, refuse);
    choose(1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to set boot firmware."), 1);
    EXPECT_EQ(board.firmware->BootChoice(), 0);
    EXPECT_EQ(choice->GetSelection(), 1) << "keeps what the user chose";
}

// An exception on the reading thread (the holder lost its device) ends in the page's failure
// state, not in the end of the program.
TEST_F(DeviceInfoWindowTest, AReadThatThrowsShowsTheFailure)
{
    struct Case
    {
        const char* what;
        zpCDeviceInfoWindow::Reader reader;
        const char* why;
    };
    const Case cases[] = {
        {"no device", &zpCDeviceInfoWindow::ReadFirmwareDescription, "Device must be opened to be used"},
        {"not a standard exception", [](const zpCTavrelMT&) -> FirmwareDescription { throw 42; },
         "unknown error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SimUsb3Board board;
        ShowPage(board);
        const zpCTavrelMT none;
        std::thread reader(
            [&]
            {
                zpCDeviceInfoWindow::RunReader(none, std::make_shared<zpCFirmwareThreadInfo>(),
                                               page->GetBook(), page->GetGrid(), c.reader);
            });
        reader.join();
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return page->HasFailed(); }, kReadTimeoutMs));
        EXPECT_FALSE(page->IsShowingDescription()) << "back on the waiting page";
        auto* label = dynamic_cast<wxStaticText*>(page->FindWindow("fw_wait_label"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetLabel(), wxString("Failed to retrieve the firmware information: ") + c.why);
        ClosePage();
    }
}

// Closing the page while its thread waits for the device: the thread reads, finds the page gone
// and posts nothing.
TEST_F(DeviceInfoWindowTest, APageClosedBeforeTheReadEndsGetsNothing)
{
    SimUsb3Board board;
    zpCTavrelMT& holder = board.Open();
    std::weak_ptr<zpCFirmwareThreadInfo> record;
    page = new zpCDeviceInfoWindow(frame, holder);
    record = page->GetThreadRecord();
    {
        zpCTavrelMT::LockedDevice locked = holder.Lock();
        board.bus.ClearLog();
        WindowTest::Pump(50); // the thread starts and waits for the lock
        page->Destroy();
        page = nullptr;
    }
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return record.expired(); }, kReadTimeoutMs));
    EXPECT_FALSE(board.Requests(Kind::ControlIn, kFirmwareConfigRequest).empty()) << "the thread did read";
    WindowTest::Pump(100); // a call it had posted would run now, on a destroyed page
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

} // namespace
