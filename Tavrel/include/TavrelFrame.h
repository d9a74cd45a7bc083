#pragma once
// The main window: a stack of device windows (a placeholder while there is none), the menus,
// the status bar, the saved geometry, and the two application-wide signals.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>
#include <wx/frame.h>

class zpCPreferences;
class zpCPreferencesEditor;
class zpCDeviceWindow;
class TavrelAppManager;
struct RemoteServerSettings;
class wxBoxSizer;
class wxBusyInfo;
class wxScrolledWindow;

class TavrelFrame : public wxFrame
{
public:
    // Menu item identifiers.
    static constexpr int ID_SCAN_USB = 1;
    static constexpr int ID_REMOTE_SERVER = 2;

    TavrelFrame();
    ~TavrelFrame() override;

    bool Create();

    boost::signals2::connection
    ConnectPreferencesChanged(const boost::signals2::signal<void(const zpCPreferences&)>::slot_type& slot);

    // Fits the frame to its content; the frame has no resize border. A stack taller than the
    // screen is cut to the screen's height and scrolls.
    void FitToContents();
    void UpdateRemoteServerMenuItem();
    bool IsShowingRemoteDevices() const { return m_remote; }

    boost::signals2::signal<void(const std::string&)> deviceRemoved;
    boost::signals2::signal<void(const zpCPreferences&)> preferencesChanged;

    // The device windows of the stack by serial number: exactly the devices that have one.
    std::map<std::string, zpCDeviceWindow*> devices;

    // Starts the device manager of the realm; the windows of the devices present now are put
    // into `windows` when given. False when a realm other than "local" cannot be started; the
    // error then begins with `cause` when one is given.
    bool StartUsingRealm(const std::string& realm, std::vector<zpCDeviceWindow*>* windows = nullptr,
                         const wxString& cause = wxString());
    // Opens the device and gives it a window in the stack; null when that fails.
    zpCDeviceWindow* AddNewDevice(const std::string& serial);
    void OnDeviceAdded(const std::string& serial);
    void OnDeviceRemoved(const std::string& serial);
    void ShowNewDeviceWindows(const std::vector<zpCDeviceWindow*>& windows);
    // Removes windows whose device is gone and adds windows for devices found now.
    void ScanUSB();

    // The window shown while no device is open.
    wxWindow* GetPlaceholder() const { return m_placeholder; }
    // The parent of the device windows; the placeholder stands above it.
    wxScrolledWindow* GetDeviceStack() const { return m_stack; }

private:
    void OnClose(wxCloseEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnScanUSB(wxCommandEvent& event);
    void OnRemoteServerCommand(wxCommandEvent& event);

    // Switches from the devices of the realm in use to those of `realm`: true when it started,
    // and the old realm's windows are gone; false when it did not, and nothing changed. The busy
    // window, if any, closes once the new realm has answered; `cause` as for StartUsingRealm.
    bool SwitchToRealm(const std::string& realm, std::unique_ptr<wxBusyInfo>& busy,
                       const wxString& cause = wxString());

    void CreateMenus();
    void CreatePlaceholder();
    void RemoveDeviceWindow(const std::string& serial);
    void UpdatePlaceholder();
    // Fits the frame again once the window has been drawn for the first time.
    void RefitWhenFirstDrawn(wxWindow* window);

    wxScrolledWindow* m_stack = nullptr;
    wxBoxSizer* m_sizer = nullptr; // the stack's
    wxWindow* m_placeholder = nullptr;
    // The height of the title bar and borders that the last fit took off the screen's height.
    int m_fittedDecorations = -1;
    bool m_remote = false;
    std::unique_ptr<TavrelAppManager> m_manager;
    std::unique_ptr<zpCPreferencesEditor> m_preferencesEditor;
    std::vector<zpCDeviceWindow*>* m_startupWindows = nullptr;
    // While a realm switch starts the new realm: the serial numbers it reports, opened only
    // once the old realm's windows are gone.
    std::vector<std::string>* m_switchArrivals = nullptr;
    // The last connection details, for the rest of the run.
    std::unique_ptr<RemoteServerSettings> m_remoteSettings;

    wxDECLARE_EVENT_TABLE();
};
