/*
 * Shows a device's firmware description in a read-only grid and does the slow reading on a thread
 * of its own. The constructor loads the panel and schedules the thread; RunReader calls the reader
 * there and queues the result back to the event loop, where ShowFirmwareDescription fills the grid
 * or ShowFailure explains the error. Thread and window share a record whose mutex and windowAlive
 * flag decide whether the controls may still be used. For USB 3.0 devices the page also offers the
 * boot firmware choice and the firmware wizard.
 */
#include "zpCDeviceInfoWindow.h"

#include "FirmwareVersionText.h"
#include "FocusPassing.h"
#include "Resources.h"
#include "ThemeColors.h"
#include "zpCFirmwareWiz.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"

#include <wx/activityindicator.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stattext.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

// The fields of the USB information record that the page reads, at their places in the record.
static_assert(offsetof(zpTUsb3Info, extendedInfoPresent) == 11);
static_assert(offsetof(zpTUsb3Info, infoByte9) == 20);

namespace
{

constexpr int kRegionFMC16 = 4; // the FMC EEPROM with 16-bit addressing: 8192 bytes
constexpr int kRegionFMC8 = 5;  // the FMC EEPROM with 8-bit addressing: 256 bytes
constexpr uint32_t kImageSizeFMC16 = 8192;
constexpr uint32_t kImageSizeFMC8 = 256;
// These first bytes are enough for the header check, so a whole image is fetched only from a
// region that passes it.
constexpr size_t kHeaderProbeSize = 16;

// The page shown while the description is read, as white as the grid that follows it.
const ThemeColor kWaitBackground = {wxColour(255, 255, 255), wxColour(0x30, 0x30, 0x30)};

// The page numbers are positions in the book, so they must follow the order of its pages in the
// resource.
constexpr int kWaitPage = 0;
constexpr int kGridPage = 1;

// A zero-terminated text of at most `size` bytes, in the current locale's encoding.
std::string Text(const char* bytes, size_t size)
{
    return std::string(bytes, strnlen(bytes, size));
}

wxString FromLocale(const std::string& text)
{
    return wxString(text.c_str(), wxConvLibc);
}

// A missing row becomes an exception with the row's name instead of a null pointer. While the grid
// is being filled, the handler queued by RunReader catches it and shows it as the failure text.
wxPGProperty* GetPropertyOrThrow(wxPropertyGrid* grid, const wxString& name)
{
    wxPGProperty* property = grid->GetPropertyByName(name);
    if (!property)
        throw std::runtime_error(wxString::Format("Property \"%s\" not found", name).utf8_string());
    return property;
}

void SetValue(wxPropertyGrid* grid, const wxString& name, const wxVariant& value)
{
    GetPropertyOrThrow(grid, name)->SetValue(value, nullptr, wxPG_SETVAL_REFRESH_EDITOR);
}

void SetText(wxPropertyGrid* grid, const wxString& name, const std::string& text)
{
    SetValue(grid, name, FromLocale(text));
}

// Hiding is recursive, so the name of a category removes the rows under it as well.
void HideRow(wxPropertyGrid* grid, const wxString& name)
{
    grid->HideProperty(GetPropertyOrThrow(grid, name), true, wxPG_RECURSE);
}

void SetHexProperty(wxPropertyGrid* grid, const wxString& name, uint16_t value, const wxFont& font)
{
    wxPGProperty* property = GetPropertyOrThrow(grid, name);
    // Four digits with leading zeros: 0x1f is shown as 001f. Cell 1 below is the value column, so
    // the name keeps its normal font.
    property->SetValue(wxString::Format("%04x", value), nullptr, wxPG_SETVAL_REFRESH_EDITOR);
    property->GetOrCreateCell(1).SetFont(font);
}

// The name column as wide as the widest name, rows inside categories too. The grid halves its
// width for the column when it is first sized, which a page sized while hidden leaves at a few
// letters; fitted after each size it shows its names whole, as the page opened afresh does.
void FitNameColumn(wxPropertyGrid* grid)
{
    grid->SetSplitterLeft(true);
}

// The member pointer picks the same field from both flash layouts. With the field "PageSize" it
// fills the rows SystemFlashPageSize and FPGAFlashPageSize, so both names must exist in the grid.
void SetFlashProperties(wxPropertyGrid* grid, const char* field, uint32_t zpTFlashLayout::*member,
                        const FirmwareDescription& description)
{
    SetValue(grid, wxString("SystemFlash") + field, wxVariant(long(description.systemFlash.*member)));
    SetValue(grid, wxString("FPGAFlash") + field, wxVariant(long(description.fpgaFlash.*member)));
}

} // namespace

zpCDeviceInfoWindow::zpCDeviceInfoWindow(wxWindow* parent, const zpCTavrelMT& device) : m_device(device)
{
    if (!m_device.HasDevice())
        throw std::logic_error("Device information not available");
    zpTDeviceInfo info{};
    // The temporary lock ends with this statement; the USB 3.0 case below takes its own.
    m_device.Lock()->GetDeviceInfo(&info);

    Resources::LoadPanel(this, parent, "IDP_FWSETTINGS");

    switch (info.deviceInterface)
    {
    // A PCIe device is not expected on this page; after the assertion it is treated like the other
    // interfaces without a firmware choice, and the controls are hidden.
    case ZP_INTERFACE_PCIE:
        wxFAIL_MSG("Unexpected device interface in firmware page");
        [[fallthrough]];
    case ZP_INTERFACE_UNKNOWN:
    case ZP_INTERFACE_USB2:
        for (const char* name : {"label_fwchoice", "choice_fw", "update"})
            Resources::GetControl<wxWindow>(this, name)->Hide();
        break;
    case ZP_INTERFACE_USB3:
    {
        zpCTavrelMT::LockedDevice locked = m_device.Lock();
        auto* choice = Resources::GetControl<wxChoice>(this, "choice_fw");
        uint32_t firmware = 0;
        // The stored number is used as an index into the choice, so it is checked against the
        // entry count first. If it cannot be read or is out of range, the selection stays as the
        // resource left it.
        if (zpCUsb3Tavrel* usb3 = locked->GetUsb3Implementation();
            usb3 && usb3->GetBootFirmware(firmware) == 0 && firmware < choice->GetCount())
            choice->SetSelection(static_cast<int>(firmware));
        choice->Bind(wxEVT_CHOICE, &zpCDeviceInfoWindow::OnFWChoice, this);
        Resources::GetControl<wxButton>(this, "update")
            ->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&)
                   {
                       zpCFirmwareWiz wizard(this, m_device);
                       wizard.Run();
                   });
        break;
    }
    default:
        break;
    }

    m_grid = Resources::GetControl<wxPropertyGrid>(this, "pg_fw_desc");
    m_grid->SetMinSize(wxSize(50 * GetCharWidth(), 25 * GetCharHeight()));
    m_grid->SetPropertyAttribute("Features", wxPG_BOOL_USE_CHECKBOX, true, wxPG_RECURSE);
    m_grid->SetPropertyReadOnly(m_grid->GetRoot(), true, wxPG_RECURSE);
    // The rows are only read: Tab goes on past the grid, and the grid shows that it has the focus
    // on a row, the first until another is chosen.
    LetTabLeave(m_grid);
    m_grid->Bind(wxEVT_SET_FOCUS,
                 [grid = m_grid](wxFocusEvent& event)
                 {
                     // Without Skip the grid's own focus handling would not run.
                     event.Skip();
                     if (wxPropertyGridIterator first = grid->GetIterator(wxPG_ITERATE_VISIBLE);
                         !grid->GetSelection() && !first.AtEnd())
                         grid->SelectProperty(*first);
                 });
    // After the grid's own handling of the size, which places the column for the new width.
    m_grid->Bind(wxEVT_SIZE,
                 [grid = m_grid](wxSizeEvent& event)
                 {
                     event.Skip();
                     grid->CallAfter([grid] { FitNameColumn(grid); });
                 });

    m_book = Resources::GetControl<wxBookCtrlBase>(parent, "book_fw_desc");
    SetThemeBackground(Resources::GetControl<wxWindow>(this, "fw_wait_page"), kWaitBackground);
    SetThemeBackground(Resources::GetControl<wxWindow>(this, "fw_wait_indicator"), kWaitBackground);

    // Shared ownership lets the record outlive the window: the detached thread may still be
    // reading when the page is closed, and it must then find the flag.
    m_threadInfo = std::make_shared<zpCFirmwareThreadInfo>();

    // The thread starts on a later turn of the event loop, when the page is in place.
    CallAfter(
        [device = m_device, threadInfo = m_threadInfo, book = m_book, grid = m_grid]
        {
            // The thread works on copies and does not capture the window, which may be gone before
            // the reading ends. The lambda is mutable because it clears its own copies at the end.
            std::thread(
                [device, threadInfo, book, grid]() mutable
                {
                    RunReader(device, threadInfo, book, grid, &ReadFirmwareDescription);
                    // The device first: once the record is gone, the thread holds nothing.
                    device = zpCTavrelMT();
                    threadInfo.reset();
                })
                .detach();
        });
}

// Taking the mutex waits for a reader that is just queuing its result. After that the flag is
// down, and a reader finishing later leaves the controls alone. This has to happen here, before
// the base class destroys the child windows.
zpCDeviceInfoWindow::~zpCDeviceInfoWindow()
{
    std::lock_guard<std::mutex> lock(m_threadInfo->mutex);
    m_threadInfo->windowAlive = false;
}

// Runs on the reader thread. The device is read without holding the record's mutex, so closing the
// page does not wait for the device; the mutex is taken for the handover alone.
void zpCDeviceInfoWindow::RunReader(const zpCTavrelMT& device, std::shared_ptr<zpCFirmwareThreadInfo> info,
                                    wxBookCtrlBase* book, wxPropertyGrid* grid, const Reader& read)
{
    FirmwareDescription description;
    std::string failure;
    bool failed = false;
    // An exception must not leave the thread: it would end the program.
    try
    {
        description = read(device);
    }
    catch (const std::exception& e)
    {
        failed = true;
        failure = e.what();
    }
    catch (...)
    {
        failed = true;
        failure = "unknown error";
    }

    // Held until the function returns, so the window cannot be destroyed between the check of the
    // flag and CallAfter.
    std::lock_guard<std::mutex> lock(info->mutex);
    if (!info->windowAlive)
        return;
    if (failed)
    {
        book->CallAfter([book, failure] { ShowFailure(book, wxString::FromUTF8(failure)); });
        return;
    }
    // The controls may be changed on the main thread only, so the description is copied into a
    // call for the event loop. Calls still pending for the book are dropped when the book is
    // destroyed.
    book->CallAfter(
        [grid, description, book]
        {
            try
            {
                // The grid is filled before its page is shown, so an exception halfway leaves the
                // user with the failure text, not a partly filled grid. The column is fitted last,
                // once the page is visible.
                ShowFirmwareDescription(grid, description);
                book->ChangeSelection(kGridPage);
                FitNameColumn(grid);
            }
            catch (const std::exception& e)
            {
                ShowFailure(book, wxString::FromUTF8(e.what()));
            }
        });
}

// Turns the wait page into an error page. Stopping the indicator is more than cosmetic: HasFailed
// takes a stopped indicator as the sign of failure.
void zpCDeviceInfoWindow::ShowFailure(wxBookCtrlBase* book, const wxString& why)
{
    if (auto* indicator = dynamic_cast<wxActivityIndicator*>(book->FindWindow("fw_wait_indicator")))
    {
        indicator->Stop();
        indicator->Hide();
    }
    if (auto* label = dynamic_cast<wxStaticText*>(book->FindWindow("fw_wait_label")))
        label->SetLabelText(wxString::Format(_("Failed to retrieve the firmware information: %s"), why));
    book->ChangeSelection(kWaitPage);
    // The new label text has another size than the old, so the page must be laid out again.
    book->Layout();
}

bool zpCDeviceInfoWindow::IsShowingDescription() const
{
    return m_book->GetSelection() == kGridPage;
}

// No separate flag is kept; the state is read from the indicator that ShowFailure stops. If the
// indicator is not found, the answer is false.
bool zpCDeviceInfoWindow::HasFailed() const
{
    auto* indicator = dynamic_cast<wxActivityIndicator*>(m_book->FindWindow("fw_wait_indicator"));
    return indicator && !indicator->IsRunning();
}

// Collects everything under one device lock, so other users of the device wait until it is
// complete. Errors of single USB 3.0 queries are not fatal: their fields stay as they were, and
// general device information fills some of the gaps afterwards.
FirmwareDescription zpCDeviceInfoWindow::ReadFirmwareDescription(const zpCTavrelMT& device)
{
    zpCTavrelMT::LockedDevice locked = device.Lock();
    zpTDeviceInfo info{};
    locked->GetDeviceInfo(&info);
    zpTUSBIdentifiers identity{};
    locked->GetDeviceUsbIdentity(&identity);

    FirmwareDescription description;
    if (zpCUsb3Tavrel* usb3 = locked->GetUsb3Implementation())
    {
        FWCfg factory;
        // Configuration 0 supplies the factory version and the identity texts, configuration 1 the
        // running version.
        if (usb3->GetFirmwareConfiguration(0, factory) == 0)
        {
            description.manufacturer = Text(factory.Manufacturer, sizeof factory.Manufacturer);
            description.product = Text(factory.Product, sizeof factory.Product);
            description.deviceID = Text(factory.DeviceID, sizeof factory.DeviceID);
            description.factoryVersion = Text(factory.Firmware, sizeof factory.Firmware);
        }
        FWCfg running;
        if (usb3->GetFirmwareConfiguration(1, running) == 0)
            description.runningVersion = Text(running.Firmware, sizeof running.Firmware);
        zpTUsb3Info usbInfo{};
        // The byte is taken over only if the record says that its extended part is present; a
        // version of 0 hides the row later.
        if (usb3->GetUsbInfo(usbInfo) == 0 && usbInfo.extendedInfoPresent)
            description.bootloaderVersion = usbInfo.infoByte9;
        if (info.hasFMCEEPROM)
            ReadFMCPeripheralInfo(description.fmc, usb3);
    }

    // From here on, empty texts are replaced. This covers devices without the USB 3.0 interface as
    // well as configurations that could not be read or hold empty fields.
    if (description.manufacturer.empty())
        description.manufacturer = "Zephlon";
    if (description.product.empty())
        description.product = Text(info.productName, sizeof info.productName);
    if (description.deviceID.empty())
        description.deviceID = Text(info.deviceID, sizeof info.deviceID);
    // The general version is used only if both are empty. It is given to both, so they compare
    // equal and the grid shows a single version row.
    if (description.runningVersion.empty() && description.factoryVersion.empty())
    {
        description.runningVersion = description.factoryVersion =
            FirmwareVersionText(info.deviceMajorVersion, info.deviceMinorVersion).utf8_string();
    }

    description.serial = Text(info.serialNumber, sizeof info.serialNumber);
    description.deviceInterface = info.deviceInterface;
    description.vid = identity.vendorID;
    description.pid = identity.productID;
    description.interfaceCount = info.interfaceCount;
    description.interfaceIndex = info.interfaceIndex;
    description.fpgaFlash = info.flashFPGA;
    description.systemFlash = info.flashSystem;
    description.configuresFromSystemFlash = info.configuresFromSystemFlash;
    description.hasFMCEEPROM = info.hasFMCEEPROM;
    description.hasResetProfiles = info.hasResetProfiles;
    description.hasQuadConfigFlash = info.hasQuadConfigFlash;
    description.hasSensors = identity.capabilityFlag != 0;
    description.hasDeviceSettings = identity.settingsFlag != 0;

    switch (info.usbSpeed)
    {
    case ZP_USBSPEED_UNKNOWN:
        description.speed = "Unknown";
        break;
    case ZP_USBSPEED_FULL:
        description.speed = "Full Speed";
        break;
    case ZP_USBSPEED_HIGH:
        description.speed = "High Speed";
        break;
    case ZP_USBSPEED_SUPER:
        description.speed = "Super Speed";
        break;
    default:
        break;
    }
    return description;
}

// Finds out which kind of EEPROM the card has by trying the 16-bit region first and then the 8-bit
// one. A region counts if it can be read and begins with a valid FRU header. If neither does, or
// the full read fails, `out` is left untouched.
void zpCDeviceInfoWindow::ReadFMCPeripheralInfo(FMCPeripheralInfo& out, zpCUsb3Tavrel* device)
{
    std::array<uint8_t, kHeaderProbeSize> probe{};
    int region = kRegionFMC16;
    uint32_t size = kImageSizeFMC16;
    if (device->ReadRegion(probe.data(), probe.size(), kRegionFMC16, nullptr, nullptr) != 0 ||
        !IsFRUHeaderValid(probe))
    {
        // Cleared so that no bytes of the first attempt remain in the second.
        probe.fill(0);
        if (device->ReadRegion(probe.data(), probe.size(), kRegionFMC8, nullptr, nullptr) != 0 ||
            !IsFRUHeaderValid(probe))
            return;
        region = kRegionFMC8;
        size = kImageSizeFMC8;
    }
    // The image is read again from its start, because the decoder gets the header together with
    // the rest: 8192 or 256 bytes, depending on the region found.
    std::vector<uint8_t> image(size);
    if (device->ReadRegion(image.data(), size, region, nullptr, nullptr) != 0)
        return;
    DecodeFMCPeripheralInfo(image, out);
}

// Expects a freshly loaded grid: rows hidden here are not shown again, and the rows for the loads
// are appended, so a second call would add them twice.
void zpCDeviceInfoWindow::ShowFirmwareDescription(wxPropertyGrid* grid, const FirmwareDescription& d)
{
    SetText(grid, "Manufacturer", d.manufacturer);
    SetText(grid, "Product", d.product);
    SetText(grid, "DeviceID", d.deviceID);
    SetText(grid, "Serial", d.serial);

    // Equal versions share one row; different ones get a row each, and the common row is hidden.
    if (d.runningVersion == d.factoryVersion)
    {
        SetText(grid, "FWVersion", d.runningVersion);
        HideRow(grid, "FWVersionRunning");
        HideRow(grid, "FWVersionFactory");
    }
    else
    {
        HideRow(grid, "FWVersion");
        SetText(grid, "FWVersionRunning", d.runningVersion);
        SetText(grid, "FWVersionFactory", d.factoryVersion);
    }

    if (d.bootloaderVersion != 0)
        SetValue(grid, "BootloaderVersion", wxVariant(long(d.bootloaderVersion)));
    else
        HideRow(grid, "BootloaderVersion");

    if (d.deviceInterface == ZP_INTERFACE_USB2 || d.deviceInterface == ZP_INTERFACE_USB3)
    {
        SetValue(grid, "Protocol",
                 wxString::Format("USB %s", d.deviceInterface == ZP_INTERFACE_USB2 ? "2.0" : "3.0"));
        SetText(grid, "Speed", d.speed);
        const wxFont fixed(grid->GetFont().GetPointSize(), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                           wxFONTWEIGHT_NORMAL);
        SetHexProperty(grid, "VID", d.vid, fixed);
        SetHexProperty(grid, "PID", d.pid, fixed);
        // The index counts from zero, so index 0 of 2 interfaces is shown as "1 of 2". A single
        // interface needs no row.
        if (d.interfaceCount > 1)
            SetValue(grid, "Interface", wxString::Format("%d of %d", d.interfaceIndex + 1, d.interfaceCount));
        else
            HideRow(grid, "Interface");
    }
    else
    {
        HideRow(grid, "USB");
    }

    SetValue(grid, "ConfigFlash",
             d.configuresFromSystemFlash ? wxString("System Flash") : wxString("FPGA Flash"));
    SetFlashProperties(grid, "SectorCount", &zpTFlashLayout::sectorCount, d);
    SetFlashProperties(grid, "SectorSize", &zpTFlashLayout::sectorSize, d);
    SetFlashProperties(grid, "PageSize", &zpTFlashLayout::pageSize, d);
    SetFlashProperties(grid, "MinUserSector", &zpTFlashLayout::minUserSector, d);
    SetFlashProperties(grid, "MaxUserSector", &zpTFlashLayout::maxUserSector, d);

    SetValue(grid, "FMCEEPROM", d.hasFMCEEPROM);
    SetValue(grid, "ResetProfiles", d.hasResetProfiles);
    SetValue(grid, "QuadConfigFlash", d.hasQuadConfigFlash);
    SetValue(grid, "Sensors", d.hasSensors);
    SetValue(grid, "Settings", d.hasDeviceSettings);

    // Without the EEPROM there is nothing to say about a card, so its category is hidden and the
    // rest is skipped.
    if (!d.hasFMCEEPROM)
    {
        HideRow(grid, "FMCPeripheral");
        return;
    }
    const FMCPeripheralInfo& fmc = d.fmc;
    for (auto [name, text] : {std::pair{"BoardManufacturer", &fmc.BoardManufacturer},
                              {"BoardProduct", &fmc.BoardProduct},
                              {"BoardPart", &fmc.BoardPart},
                              {"BoardSerial", &fmc.BoardSerial},
                              {"BoardFRU", &fmc.BoardFRU},
                              {"ProductManufacturer", &fmc.ProductManufacturer},
                              {"ProductProduct", &fmc.ProductProduct},
                              {"ProductPart", &fmc.ProductPart},
                              {"ProductSerial", &fmc.ProductSerial},
                              {"ProductVersion", &fmc.ProductVersion},
                              {"ProductAssetTag", &fmc.ProductAssetTag},
                              {"ProductFRU", &fmc.ProductFRU}})
    {
        // The card's bytes as they stand, one character per byte.
        SetValue(grid, name, wxString(text->c_str(), wxConvISO8859_1));
    }
    if (fmc.loads.empty())
    {
        HideRow(grid, "FMCLoads");
        return;
    }
    wxPGProperty* loads = GetPropertyOrThrow(grid, "FMCLoads");
    for (const FMCLoad& load : fmc.loads)
    {
        const wxString label = wxString::Format(_("Output %d"), int(load.output));
        // A card may list an output twice; each row still needs a name of its own.
        wxString name = label;
        // The second "Output 1" gets the name "Output 1 (2)" and a third "Output 1 (3)", while the
        // label the user sees stays "Output 1".
        for (int k = 2; grid->GetPropertyByName(name); ++k)
            name = wxString::Format("%s (%d)", label, k);
        auto* row = new wxFloatProperty(label, name, double(load.voltage));
        grid->AppendIn(loads, row);
        // The constructor made the rows of that time read-only; a row added later needs the flag
        // itself.
        row->ChangeFlag(wxPG_PROP_READONLY, true);
    }
}

// The position in the choice is the firmware number, the same mapping the constructor uses to show
// the current one. A device without the USB 3.0 interface is reported like a failed write.
void zpCDeviceInfoWindow::OnFWChoice(wxCommandEvent& event)
{
    zpCTavrelMT::LockedDevice locked = m_device.Lock();
    zpCUsb3Tavrel* usb3 = locked->GetUsb3Implementation();
    BootFirmwareChoice choice;
    choice.firmware = static_cast<uint32_t>(event.GetSelection());
    if (!usb3 || usb3->SetBootFirmware(choice) != 0)
        wxLogError(_("Failed to set boot firmware."));
}
