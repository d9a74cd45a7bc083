#pragma once
// The "Device Info" page of the device settings editor: what the device tells about itself
// (identity, firmware versions, USB connection, capabilities, flash layouts, the FMC EEPROM), in
// a read-only property grid. Gathering it talks to the device, so it runs on a thread of its
// own under the device lock while the page shows a waiting message. Below the grid: the
// firmware a USB 3.0 device boots next, and the firmware update button.

#include "FMCPeripheralInfo.h"
#include "zpCTavrelMT.h"
#include "zpTavrelTypes.h"

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class wxBookCtrlBase;
class wxCommandEvent;
class wxPropertyGrid;
class zpCUsb3Tavrel;

// Shared by the window and its reading thread: the thread posts only while the window lives.
struct zpCFirmwareThreadInfo
{
    std::mutex mutex;
    bool windowAlive = true;
};

struct FirmwareDescription
{
    std::string manufacturer, product, deviceID, serial;
    std::string runningVersion, factoryVersion;
    uint32_t bootloaderVersion = 0; // 0: none
    int32_t deviceInterface = ZP_INTERFACE_UNKNOWN;
    uint16_t vid = 0, pid = 0;
    std::string speed;
    int32_t interfaceCount = 0, interfaceIndex = 0;
    zpTFlashLayout fpgaFlash{}, systemFlash{};
    bool configuresFromSystemFlash = false, hasFMCEEPROM = false, hasResetProfiles = false,
         hasQuadConfigFlash = false, hasSensors = false, hasDeviceSettings = false;
    FMCPeripheralInfo fmc;
};

class zpCDeviceInfoWindow : public wxPanel
{
public:
    // Gathers the information from the device; may throw (a device gone while it reads).
    using Reader = std::function<FirmwareDescription(const zpCTavrelMT&)>;

    // std::logic_error "Device information not available" without a device.
    zpCDeviceInfoWindow(wxWindow* parent, const zpCTavrelMT& device);
    ~zpCDeviceInfoWindow() override;

    static FirmwareDescription ReadFirmwareDescription(const zpCTavrelMT& device);
    static void ReadFMCPeripheralInfo(FMCPeripheralInfo& out, zpCUsb3Tavrel* device);
    // Fills the rows; std::runtime_error "Property \"<name>\" not found" for a missing row.
    static void ShowFirmwareDescription(wxPropertyGrid* grid, const FirmwareDescription& description);

    // The body of the reading thread: reads with `read`, then queues the result (or, when the
    // read throws, the failure) to the book while the window lives.
    static void RunReader(const zpCTavrelMT& device, std::shared_ptr<zpCFirmwareThreadInfo> info,
                          wxBookCtrlBase* book, wxPropertyGrid* grid, const Reader& read);

    wxPropertyGrid* GetGrid() const { return m_grid; }
    wxBookCtrlBase* GetBook() const { return m_book; }
    // The grid is shown (the information arrived).
    bool IsShowingDescription() const;
    // The read failed; the waiting page says why.
    bool HasFailed() const;
    // Shared with the reading thread, which lets it go last when it ends.
    std::weak_ptr<zpCFirmwareThreadInfo> GetThreadRecord() const { return m_threadInfo; }

private:
    void OnFWChoice(wxCommandEvent& event);
    static void ShowFailure(wxBookCtrlBase* book, const wxString& why);

    zpCTavrelMT m_device;
    std::shared_ptr<zpCFirmwareThreadInfo> m_threadInfo;
    wxPropertyGrid* m_grid = nullptr;
    wxBookCtrlBase* m_book = nullptr;
};
