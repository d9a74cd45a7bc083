#pragma once
// The window that stands for one opened device inside the main frame: what the board is, whether
// its FPGA design answers as a host interface, the commands that act on it, its sensors, the
// worker thread that configures it, and the timers that keep the display in step with it.

#include "LoadedPanelState.h"
#include "ThreadFPGADownload.h"
#include "zpCDisconnectHandler.h"
#include "zpCEventHandler.h"
#include "zpCFlashProgramHost.h"
#include "zpCProfileHost.h"
#include "zpCScriptHost.h"
#include "zpCScriptStopQuestion.h"
#include "zpCTavrelMT.h"
#include "zpEComponentKind.h"
#include "zpLiveObjects.h"
#include "zpTavrelTypes.h"

#include <boost/signals2/connection.hpp>

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
class wxFileSystemWatcherBase;
class wxFileSystemWatcherEvent;
class wxMenu;
class wxToggleButton;
class zpCComponentList;
class zpCPanel;
class zpCScriptEngine;
class zpCTogglePanel;
class zpXmlResource;
class zpCScriptDebugLog;

// The display text of one sensor value by its type.
wxString FormatValue(const zpTDeviceSensor& sensor);

class zpCDeviceWindow : public wxWindow,
                        public zpCScriptHost,
                        public zpCProfileHost,
                        public zpCFlashProgramHost,
                        public zpCScriptStopQuestion,
                        private zpCDisconnectHandler,
                        private zpCEventHandler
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
    const zpCTavrelMT& GetDevice() const { return m_device; }
    bool HasDevice() const;
    // A window without a device, and a busy device, count as open.
    bool IsDeviceOpen() const;

    const wxColour& GetDeviceColor() const { return m_deviceColor; }
    void DoChangeDeviceColor(const wxColour& color);
    void ChooseCustomColor();
    ColorButton* GetColorButton();
    void UpdateColorButton(const wxColour& color);

    void SetStatusText(const wxString& text);
    wxString GetStatusText() const;
    bool IsSystemAppearenceDark() const override;

    // Timers and the update cycle.
    static int GetWireUpdatePeriod(const zpCPreferences& preferences, bool remote = false);
    void CheckHostInterface();
    void DisableUpdates() override;
    bool IsHostInterfaceEnabled() const { return m_hostInterfaceEnabled; }
    bool AreUpdatesEnabled() const { return m_updatesEnabled; }
    const wxTimer& GetTimer(TimerId id) const;
    void OnHostInterfaceTimer(wxTimerEvent& event);
    void OnSensorsTimer(wxTimerEvent& event);
    void OnUpdateTimer(wxTimerEvent& event);
    // One update cycle on the device, without the timer: false when the device was busy. Serves
    // the subscribed handlers, then for a local device reports a changed host-interface state.
    static bool RunUpdateCycle(const zpCTavrelMT& device, bool remote, bool hostInterfaceEnabled,
                               const std::function<void()>& onHostInterfaceChanged);
    void OnToggleUpdates(wxCommandEvent& event);
    void OnToggleSensors(wxCommandEvent& event);
    void OnPreferencesChanged(const zpCPreferences& preferences);
    // The window's own controls take part in idle processing at most every ControlsIdleInterval;
    // the top-level windows it owns, in every round, as all top-level windows do.
    bool SendIdleEvents(wxIdleEvent& event) override;
    static constexpr std::chrono::milliseconds ControlsIdleInterval{250};

    // FPGA configuration.
    bool IsFPGAConfigurationOffered() const { return m_configureOffered; }
    bool IsFlashProgrammingOffered() const { return m_flashOffered; }
    bool StartFPGADownload(const wxString& fileName);
    void SetWorkerThread(std::unique_ptr<zpCWorkerThread> thread);
    bool ShouldDiscardDialogInput();
    void OnFPGADownloadDone(wxCommandEvent& event);

    // The device tools the window opens: the flash programming dialog, and the device ID dialog
    // (a click on the device ID).
    void OnProgramFlash(wxCommandEvent& event);
    void OnSetDeviceID(wxCommandEvent& event);
    LinkText* GetIdentifierLink() const { return m_identifierLink; }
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

    // Windows of the window, for the window's own tests and its neighbours.
    wxStaticBitmap* GetConnectionIndicator() const { return m_connectionIndicator; }
    wxBitmapButton* GetUpdateButton() const { return m_updateButton; }
    wxBitmapButton* GetDownloadButton() const { return m_downloadButton; }
    wxBitmapButton* GetFlashButton() const { return m_flashButton; }
    wxBitmapButton* GetSettingsButton() const { return m_settingsButton; }
    // Made at the first click on the settings button; null before.
    zpCDeviceSettingsEditor* GetSettingsEditor() const { return m_settingsEditor.get(); }
    wxBitmapButton* GetLoadButton() const { return m_loadButton; }
    wxPanel* GetSensorsPanel() const { return m_sensorsPanel; }
    const std::vector<wxStaticText*>& GetSensorValueLabels() const { return m_sensorValues; }
    const wxString& GetModelText() const { return m_modelText; }
    const wxString& GetInterfaceText() const { return m_interfaceText; }
    static bool AreSensorsShown();

    // Profiles (panel files): loading, unloading and reloading, and what the loader asks of the
    // window (zpCDeviceWindowProfile.cpp).
    bool LoadProfile(const wxString& fileName);
    void UnloadProfile() override;
    void ReloadProfile();
    bool IsProfileLoaded() const override { return m_panels.has_value(); }
    const wxString& GetProfilePath() const { return m_profilePath; }
    const std::vector<wxString>& GetProfileFiles() const { return m_profileFiles; }
    // The profile's folder with a trailing separator; empty without a profile.
    wxString GetProfileDirectory() const;
    // Acts on a profile chosen in the file dialog: remembers where it was and loads it.
    void LoadChosenProfile(const wxString& path);
    // A file dropped on the profile button: exactly one is loaded.
    bool LoadDroppedProfile(const wxArrayString& files);
    void OnProfileFileChanged(wxFileSystemWatcherEvent& event);
    zpCScriptEngine* GetScriptEngine() const override { return m_scriptEngine.get(); }
    // Called by the loader for every panel element.
    zpCPanel* CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                          const wxSize& size, const wxString& name) override;
    // Called by the element handlers for every component they build.
    void RegisterComponent(zpEComponentKind kind, wxWindow* component, const wxString& label,
                           uint32_t address, uint32_t bit, const wxString& extra) override;
    struct RegisteredComponent
    {
        zpEComponentKind kind;
        wxString label;
        uint32_t address;
        uint32_t bit;
        wxString extra;
    };
    const std::vector<RegisteredComponent>& GetRegisteredComponents() const { return m_components; }
    // The list window of the registered components, made hidden on first use.
    zpCComponentList* GetComponentList();
    bool HasComponentList() const { return m_componentList != nullptr; }

    // The panels of the loaded profile, in order, and their toggles.
    std::vector<zpCPanel*> GetPanels() const;
    wxToggleButton* GetPanelToggle(size_t index) const;
    void ShowAllPanels(bool show);
    // The first panel of that window name; none without a profile.
    zpCPanel* FindPanel(const wxString& name) const;
    static std::vector<LoadedPanelState>
    SavePanelStates(const std::vector<std::unique_ptr<zpCTogglePanel>>& panels);

    // Sounds: a relative name is looked up in "Sounds" beside the program, then in the "Sounds"
    // of the folder above it.
    wxString FindSoundFile(const wxString& name) const override;
    // The same lookup with the program's data folder given.
    static wxString FindSoundFileIn(const wxString& dataDirectory, const wxString& name);
    // Empty name: the bell. Throws std::runtime_error "Failed to play the sound "<name>"."
    void PlaySound(const wxString& name) const;

    // The script elements of a profile, in file order (zpCDeviceWindowScripts.cpp). Without a
    // script engine (no device) code and files are ignored, the lists are still kept.
    void LoadScriptCode(const wxString& name, const wxString& code) override;
    void LoadScriptFile(const wxString& fileName) override;
    void AddInitScript(const wxString& functionName) override;
    void AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName) override;
    struct TriggerScript
    {
        uint8_t endpoint;
        uint8_t bit;
        std::string functionName; // UTF-8
    };
    const std::vector<std::string>& GetInitScripts() const { return m_initScripts; }
    const std::vector<TriggerScript>& GetTriggerScripts() const { return m_triggerScripts; }
    // Calls each init script with the device's event under the device lock; the first failure
    // skips the rest and is logged as an error.
    void RunInitScripts();
    // Served by the device's update for every trigger endpoint with a script.
    void OnTriggerScriptEvent(const zpCEventHandler::Event& event);

    // The script debug log and what scripts reach through `zpUI`.
    zpCScriptDebugLog* GetScriptDebugLog() const { return m_scriptLog; }
    void OutputScriptDebugLog(const std::string& text) const;
    void ClearScriptDebugLog() const;
    // The modal box "Tavrel Script"; 2 Yes, 4 OK, 8 No, 16 Cancel or anything else.
    int ScriptMessageBox(const wxString& message, int style);
    // The dialog result of a message box as a script sees it.
    static int MapMessageBoxResult(int dialogResult);
    void ScriptDebugLog(const std::string& text) const override { OutputScriptDebugLog(text); }
    void ScriptClearDebugLog() const override { ClearScriptDebugLog(); }
    int ShowScriptMessageBox(const std::string& message, int style) override
    {
        return ScriptMessageBox(wxString::FromUTF8(message), style);
    }
    void ScriptPlaySound(const std::string& name) const override { PlaySound(wxString::FromUTF8(name)); }
    zpCPanel* FindScriptPanel(const std::string& name) const override;
    std::string GetScriptProfileDirectory() const override { return GetProfileDirectory().utf8_string(); }
    // A failing component callback: each failure goes to the script debug log, and the first of
    // each function since the profile was loaded is logged as an error as well.
    void ReportCallbackFailure(const std::string& function, const std::string& error) override;
    // False for a script the user stopped, until a profile is loaded again.
    bool MayRunCallback(const std::string& function) const override;
    // Asks the user whether to stop a script that keeps the window busy; the timers of the window
    // wait meanwhile, so no update cycle calls into the engine. A script stopped is not run again
    // until a profile is loaded again.
    bool StopLongRunningScript(const std::string& script, uint64_t runningMilliseconds) override;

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
    void OnPanelMenuChoice(int id);
    wxButton* GetReloadButton() const { return m_reloadButton; }
    wxStaticBitmap* GetProfileModifiedIcon() const { return m_profileModifiedIcon; }

private:
    zpCDeviceWindow(wxWindow* parent, const zpCTavrelMT& device);

    void ReadDeviceInformation();
    void CreateControls(const zpCDeviceSensors& sensors);
    wxSizer* CreateInformationColumn();
    wxSizer* CreateIconRow();
    wxSizer* CreateCommandColumn();
    wxBitmapButton* CreateCommandButton(const char* bitmap, const wxString& tooltip);
    wxPanel* CreateSensorsPanel(const zpCDeviceSensors& sensors);
    void BindDeviceHandlers();
    void BindProfileHandlers();

    void OnHostInterfaceChanged();
    void UpdateConnectionIndicator();
    void UpdateTimerState();
    void RestartUpdateTimer();
    int CurrentUpdatePeriod() const;
    void OnDownload(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void LayoutAndFit();
    TavrelFrame* MainFrame() const;

    void OnLoadProfile(wxCommandEvent& event);
    void OnReloadButton(wxCommandEvent& event);
    void OnRefreshCommand(wxCommandEvent& event);
    void OnPanelCommands(wxCommandEvent& event);
    void BuildPanelsRow();
    void AddPanelToggle(zpCPanel* panel);
    void RestylePanels(bool showInTaskbar);
    std::unique_ptr<zpCScriptEngine> CreateScriptEngine(zpCTavrel* device);

    void OnDeviceDisconnected() override;
    int GetOwnModalCount() const override { return 0; }

    zpCTavrelMT m_device;
    zpTDeviceInfo m_info;
    std::string m_serialNumber;
    bool m_remote = false;
    wxColour m_deviceColor;
    wxTimer m_hostInterfaceTimer;
    wxTimer m_sensorsTimer;
    wxTimer m_updateTimer;

    wxString m_modelText;
    wxString m_identifierText;
    wxString m_firmwareText;
    wxString m_interfaceText;
    const char* m_interfaceBitmap = "ethernet";
    bool m_configureOffered = false;
    bool m_flashOffered = false;
    bool m_hasSensors = false;

    wxBitmapButton* m_loadButton = nullptr;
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
    wxSizer* m_iconRow = nullptr;
    wxPanel* m_sensorsPanel = nullptr;
    std::vector<wxStaticText*> m_sensorValues;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancelButton = nullptr;

    bool m_hostInterfaceEnabled = false;
    bool m_updatesEnabled = true;
    std::chrono::steady_clock::time_point m_nextControlsIdle;
    boost::signals2::scoped_connection m_preferencesConnection;
    std::unique_ptr<zpCWorkerThreadRunner> m_runner;

    // The loaded profile.
    wxString m_profilePath;
    std::vector<wxString> m_profileFiles;
    std::unique_ptr<wxFileSystemWatcherBase> m_fileWatcher;
    std::unique_ptr<zpXmlResource> m_resource;
    std::unique_ptr<zpCScriptEngine> m_scriptEngine;
    // Absent (not just empty) until a resource was made and its scripts processed.
    std::optional<std::vector<std::unique_ptr<zpCTogglePanel>>> m_panels;
    int m_panelIndex = 0;
    std::vector<LoadedPanelState> m_savedPanelStates;
    std::vector<RegisteredComponent> m_components;
    std::vector<std::string> m_initScripts;
    std::vector<TriggerScript> m_triggerScripts;
    // A failing trigger script fails on every update cycle: it is reported once per load, each
    // failure goes to the script debug log.
    bool m_triggerFailureReported = false;
    // The component callbacks whose failure was shown since the profile was loaded.
    std::set<std::string> m_reportedCallbacks;
    // The scripts the user stopped since the profile was loaded (UTF-8 names).
    std::set<std::string> m_stoppedScripts;
    zpCScriptDebugLog* m_scriptLog = nullptr;
    // Scripts hold the window as `zpUI`; they cannot reach it once it is gone.
    zpCLiveObjectScope m_scriptRegistration{static_cast<const zpCScriptHost*>(this)};
    zpCComponentList* m_componentList = nullptr; // a child frame, destroyed with the window
    wxSizer* m_panelsRow = nullptr;
    wxSizer* m_toggleSizer = nullptr;
};
