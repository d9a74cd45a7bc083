#pragma once
// The window that stands for one opened device inside the main frame: what the board is, whether
// its FPGA design answers as a host interface, the commands that act on it, its sensors, the
// worker thread that configures it, and the timers that keep the display in step with it. Its
// loaded profile lives in a profile session (zpCProfileSession), which reaches the window through
// zpCProfileSessionHost and is reached through GetProfileSession; the window lays out the
// session's panel toggles in a row of its own, with its colour button (the panel menu) and its
// reload button.

#include "ThreadFPGADownload.h"
#include "zpCBoardTimer.h"
#include "zpCDisconnectHandler.h"
#include "zpCFlashProgramHost.h"
#include "zpCProfileSession.h"
#include "zpCProfileSessionHost.h"
#include "zpCTavrelMT.h"
#include "zpTavrelTypes.h"

#include <boost/signals2/connection.hpp>

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/containr.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxBitmapButton;
class zpCDeviceSettingsEditor;
class wxButton;
class wxGauge;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;
class zpCPreferences;
class zpCWorkerThread;
class zpCWorkerThreadRunner;
class LinkText;
class TavrelFrame;
class ColorButton;
class wxMenu;
class wxToggleButton;

// The display text of one sensor value by its type.
wxString FormatValue(const zpTDeviceSensor& sensor);

// The keyboard's Tab goes through the window's controls, as through a panel's.
class zpCDeviceWindow : public wxNavigationEnabled<wxWindow>,
                        public zpCFlashProgramHost,
                        private zpCProfileSessionHost,
                        private zpCDisconnectHandler
{
public:
    enum TimerId
    {
        HostInterfaceTimerId = 1,
        SensorsTimerId = 2,
        UpdateTimerId = 3
    };
    static constexpr int HOST_INTERFACE_PERIOD_MS = 250;
    static constexpr int SENSORS_PERIOD_MS = 1000;

    // A window for an opened device; none (with a debug assertion) for an empty holder.
    static zpCDeviceWindow* Open(wxWindow* parent, const zpCTavrelMT& device);
    // The placeholder shown while no device is attached.
    static zpCDeviceWindow* CreateNull(wxWindow* parent);

    ~zpCDeviceWindow() override;

    void GetDeviceInfo(zpTDeviceInfo& info) const;
    const std::string& GetSerialNumber() const { return m_serialNumber; }
    const zpCTavrelMT& GetDevice() const override { return m_device; }
    bool HasDevice() const;
    // A window without a device, and a busy device, count as open.
    bool IsDeviceOpen() const;

    const wxColour& GetDeviceColor() const override { return m_deviceColor; }
    void DoChangeDeviceColor(const wxColour& color);
    void ChooseCustomColor();

    void SetStatusText(const wxString& text) override;
    wxString GetStatusText() const;
    bool IsSystemAppearenceDark() const override;

    // Timers and the update cycle.
    static int GetWireUpdatePeriod(const zpCPreferences& preferences, bool remote = false);
    void CheckHostInterface();
    void DisableUpdates() override;
    bool IsHostInterfaceEnabled() const { return m_hostInterfaceEnabled; }
    bool AreUpdatesEnabled() const { return m_updatesEnabled; }
    const zpCBoardTimer& GetTimer(TimerId id) const;
    // One update cycle on the device, without the timer: false when the device was busy. Serves
    // the subscribed handlers, then for a local device reports a changed host-interface state.
    static bool RunUpdateCycle(const zpCTavrelMT& device, bool remote, bool hostInterfaceEnabled,
                               const std::function<void()>& onHostInterfaceChanged);
    // The window's own controls take part in idle processing once after a control came or went
    // among them, and those that then asked for idle or update-UI events at most every
    // ControlsIdleInterval; the top-level windows it owns, in every round, as all top-level
    // windows do.
    bool SendIdleEvents(wxIdleEvent& event) override;
    static constexpr std::chrono::milliseconds ControlsIdleInterval{250};

    // FPGA configuration.
    bool IsFPGAConfigurationOffered() const { return m_configureOffered; }
    bool IsFlashProgrammingOffered() const { return m_flashOffered; }
    bool StartFPGADownload(const wxString& fileName);
    void SetWorkerThread(std::unique_ptr<zpCWorkerThread> thread);
    bool ShouldDiscardDialogInput();

    // Acts on a bitstream chosen in the file dialog: remembers where it was and configures.
    void DownloadChosenFile(const wxString& path);

    // The interface kind of a device: text and image name.
    struct InterfaceLook
    {
        wxString text;
        const char* bitmap;
    };
    static InterfaceLook GetInterfaceLook(int32_t deviceInterface, int32_t usbSpeed);
    // How many of n sensors each of the three sensor grids shows.
    static std::array<int, 3> SplitSensors(int count);

    // The loaded profile (panel file), its panels, scripts and components.
    zpCProfileSession& GetProfileSession() { return *m_session; }
    const zpCProfileSession& GetProfileSession() const { return *m_session; }
    void UnloadProfile() override { m_session->UnloadProfile(); }
    bool IsProfileLoaded() const override { return m_session->IsProfileLoaded(); }
    // Acts on a profile chosen in the file dialog: remembers where it was and loads it.
    void LoadChosenProfile(const wxString& path);
    // A file dropped on the profile button: exactly one is loaded.
    bool LoadDroppedProfile(const wxArrayString& files);

    // The window's own controls by identifier, as FindWindow finds them within the window (the
    // identifiers repeat in every device window). The sensors' value texts share one.
    enum ControlId
    {
        ModelLabelId = wxID_HIGHEST + 1,
        IdentifierLinkId,
        InterfaceIconId,
        ConnectionIndicatorId,
        UpdateButtonId,
        LoadButtonId,
        DownloadButtonId,
        SettingsButtonId,
        FlashButtonId,
        ReloadButtonId,
        ProfileModifiedIconId,
        ColorButtonId,
        SensorsPanelId,
        SensorValueId,
        SensorsButtonId
    };

    // The colour button's menu; the ids of its items.
    enum PanelMenuId
    {
        MenuBringShownToTop = 1,
        MenuShowAll,
        MenuHideAll,
        MenuUnloadProfile,
        MenuToggleComponents,
        MenuToggleScriptLog,
        MenuFirstColor = 7,
        MenuLastColor = 12,
        MenuAnotherColor = 13
    };
    std::unique_ptr<wxMenu> CreatePanelMenu();

private:
    zpCDeviceWindow(wxWindow* parent, const zpCTavrelMT& device);

    void ReadDeviceInformation();
    void CreateControls(const zpCDeviceSensors& sensors);
    wxSizer* CreateInformationColumn();
    wxSizer* CreateIconRow();
    wxSizer* CreateCommandColumn();
    wxSizer* CreateProgressRow();
    wxBitmapButton* CreateCommandButton(ControlId id, const char* bitmap, const wxString& tooltip);
    wxPanel* CreateSensorsPanel(const zpCDeviceSensors& sensors);
    void BindDeviceHandlers();
    void BindProfileHandlers();
    wxWindow* GetPanelsParent() override { return this; }
    bool ShowPanelsInTaskbar() const override;

    // Timers and the update cycle.
    void OnHostInterfaceTimer(wxTimerEvent& event);
    void OnSensorsTimer(wxTimerEvent& event);
    void OnUpdateTimer(wxTimerEvent& event);
    void OnToggleUpdates(wxCommandEvent& event);
    void OnToggleSensors(wxCommandEvent& event);
    void OnPreferencesChanged(const zpCPreferences& preferences);
    void OnHostInterfaceChanged();
    void UpdateConnectionIndicator();
    void UpdateTimerState();
    void RestartUpdateTimer();
    int CurrentUpdatePeriod() const;

    // FPGA configuration and the device tools the window opens: the settings editor, the flash
    // programming dialog, and the device ID dialog (a click on the device ID).
    void OnDownload(wxCommandEvent& event);
    void OnFPGADownloadDone(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnProgramFlash(wxCommandEvent& event);
    void OnSetDeviceID(wxCommandEvent& event);

    void LayoutAndFit();
    TavrelFrame* MainFrame() const;
    void FindAskingControls(wxWindow* parent);
    static bool AsksForIdleProcessing(const wxWindow& window);
    void OnControlCame(wxWindowCreateEvent& event);
    void OnControlWent(wxWindowDestroyEvent& event);
    void NoteControlCameOrWent(const wxWindow* window);

    void OnLoadProfile(wxCommandEvent& event);
    void OnReloadButton(wxCommandEvent& event);
    void OnRefreshCommand(wxCommandEvent& event);
    void OnPanelCommands(wxCommandEvent& event);
    void OnPanelMenuChoice(int id);
    // The row of the panels' toggles: the window's, with the session's toggles in it.
    void ShowPanelToggles(const std::vector<wxToggleButton*>& toggles) override;
    void ClearPanelsRow();
    ColorButton* GetColorButton();
    void UpdateColorButton(const wxColour& color);
    void ShowProfileModified(bool modified) override;
    void PauseTimers() override;
    void ResumeTimers() override;

    void OnDeviceDisconnected() override;
    int GetOwnModalCount() const override { return 0; }

    zpCTavrelMT m_device;
    zpTDeviceInfo m_info;
    std::string m_serialNumber;
    bool m_remote = false;
    wxColour m_deviceColor;
    zpCBoardTimer m_hostInterfaceTimer;
    zpCBoardTimer m_sensorsTimer;
    zpCBoardTimer m_updateTimer;

    wxString m_modelText;
    wxString m_identifierText;
    wxString m_firmwareText;
    wxString m_interfaceText;
    const char* m_interfaceBitmap = "ethernet";
    bool m_configureOffered = false;
    bool m_flashOffered = false;
    bool m_hasSensors = false;
    // Whether the sensor panels are shown, one choice for all device windows.
    static bool sensorsShown;

    wxBitmapButton* m_loadButton = nullptr;
    // The device's own controls, their images with them: none in a window without a device.
    wxBitmapButton* m_downloadButton = nullptr;
    wxBitmapButton* m_settingsButton = nullptr;
    std::unique_ptr<zpCDeviceSettingsEditor> m_settingsEditor;
    wxBitmapButton* m_flashButton = nullptr;
    wxBitmapButton* m_updateButton = nullptr;
    wxButton* m_reloadButton = nullptr;
    wxStaticBitmap* m_profileModifiedIcon = nullptr;
    wxBitmapBundle m_updateOn;
    wxBitmapBundle m_updateOff;
    wxStaticBitmap* m_connectionIndicator = nullptr;
    wxBitmapBundle m_connected;
    wxBitmapBundle m_disconnected;
    wxStaticText* m_statusLine = nullptr;
    LinkText* m_identifierLink = nullptr;
    ColorButton* m_colorButton = nullptr;
    wxPanel* m_sensorsPanel = nullptr;
    std::vector<wxStaticText*> m_sensorValues;
    // What each value text shows, once the sensors timer has set it.
    struct ShownSensor
    {
        int32_t type;
        double value;
    };
    std::vector<std::optional<ShownSensor>> m_shownSensors;
    // The progress of a download or a flash: none in a window without a device.
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancelButton = nullptr;

    bool m_hostInterfaceEnabled = false;
    bool m_updatesEnabled = true;
    std::chrono::steady_clock::time_point m_nextControlsIdle;
    bool m_controlsChanged = true;
    // The outermost of the window's own controls asking for idle or update-UI events, as found
    // after the last control came or went.
    std::vector<wxWeakRef<wxWindow>> m_askingControls;
    boost::signals2::scoped_connection m_preferencesConnection;
    std::unique_ptr<zpCWorkerThreadRunner> m_runner;

    // The timers stopped while the long-script question is open, to start again as they ran.
    struct PausedTimer
    {
        zpCBoardTimer* timer;
        int interval;
        bool oneShot;
    };
    std::vector<PausedTimer> m_pausedTimers;
    std::unique_ptr<zpCProfileSession> m_session;
    wxSizer* m_panelsRow = nullptr;
    wxSizer* m_toggleSizer = nullptr;
};
