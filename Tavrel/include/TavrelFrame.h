#pragma once
// The main window: a stack of device windows (a placeholder while there is none), the menus,
// the status bar, the saved geometry, and the two application-wide signals.

#include <map>
#include <string>

#include <boost/signals2/signal.hpp>
#include <wx/frame.h>

class zpCPreferences;
class zpCDeviceWindow;
class wxBoxSizer;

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

    // Fits the frame to its content; the frame has no resize border.
    void FitToContents();
    void UpdateRemoteServerMenuItem();
    bool IsShowingRemoteDevices() const { return m_remote; }

    boost::signals2::signal<void(const std::string&)> deviceRemoved;
    boost::signals2::signal<void(const zpCPreferences&)> preferencesChanged;

    // The device windows of the stack by serial number.
    std::map<std::string, zpCDeviceWindow*> devices;

    // The window shown while no device is open.
    wxWindow* GetPlaceholder() const { return m_placeholder; }

private:
    void OnClose(wxCloseEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void ScanUSB(wxCommandEvent& event);
    void OnRemoteServerCommand(wxCommandEvent& event);

    void CreateMenus();
    void CreatePlaceholder();

    wxBoxSizer* m_sizer = nullptr;
    wxWindow* m_placeholder = nullptr;
    bool m_remote = false;

    wxDECLARE_EVENT_TABLE();
};
