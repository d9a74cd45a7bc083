#include "TavrelFrame.h"

#include <vector>

#include <algorithm>
#include <wx/aboutdlg.h>
#include <wx/busyinfo.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/persist/toplevel.h>

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include "ProgramImages.h"
#include "RemoteProtocol.h"
#include "RemoteServer.h"
#include "TavrelAbout.h"
#include "TavrelApp.h"
#include "TavrelAppManager.h"
#include "ThemeColors.h"
#include "zpCConfigStore.h"
#include "zpCDeviceWindow.h"
#include "zpCPreferences.h"
#include "zpCPreferencesEditor.h"
#include "zpCPreferencesGeneralPanel.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpFactory/mirvosettings.h"
#include "proxysettingspage.h"

namespace
{

// The column of device windows. Tab goes through their controls; the column draws nothing, and a
// panel takes the focus itself while none of its windows has a control shown, as when a device
// window is added before it is shown.
class DeviceStack : public wxScrolledWindow
{
public:
    explicit DeviceStack(wxWindow* parent)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL, "device_stack")
    {
        m_container.DisableSelfFocus();
    }
};

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TavrelFrame, wxFrame)
    EVT_CLOSE(TavrelFrame::OnClose)
    EVT_MENU(wxID_EXIT, TavrelFrame::OnExit)
    EVT_MENU(wxID_ABOUT, TavrelFrame::OnAbout)
    EVT_MENU(wxID_PREFERENCES, TavrelFrame::OnPreferences)
    EVT_MENU(TavrelFrame::ID_SCAN_USB, TavrelFrame::OnScanUSB)
wxEND_EVENT_TABLE()
    // clang-format on

    TavrelFrame::TavrelFrame() = default;

TavrelFrame::~TavrelFrame()
{
    // What the frame stores as it goes is one save: key by key, a crash between the proxy
    // settings' group renames would lose the group.
    zpCConfigStore::Batch batch;
    // The geometry is saved here too; when the persistence manager saves it again as the
    // toolkit's part of the frame goes, outside the batch, nothing has changed.
    wxPersistenceManager::Get().Save(this);
    // Proxy settings edited during the run are stored now; only opening the dialog can have
    // changed them.
    if (m_preferencesEditor)
    {
        try
        {
            zpFactory::Mirvo::SaveMirvoSettings(*wxGetApp().GetMirvoSettings());
        }
        catch (...)
        {
            wxLogWarning(_("Failed to save Mirvo settings: %s"), GetCurrentExceptionMessage());
        }
        m_preferencesEditor.reset();
    }
    // Slots of windows that are gone must not be called while the rest is torn down.
    preferencesChanged.disconnect_all_slots();
    deviceRemoved.disconnect_all_slots();
    devices.clear();
    m_manager.reset();
}

bool TavrelFrame::Create()
{
    const long style = (wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) | wxCLIP_CHILDREN;
    if (!wxFrame::Create(nullptr, wxID_ANY, _("Zephlon Tavrel"), wxDefaultPosition, wxDefaultSize, style,
                         "frame"))
        return false;

    wxIconBundle icons = GetIconBundle("aaaappicon");
    wxIcon large;
    large.CopyFromBitmap(GetImageBitmap("appicon_2x"));
    if (large.IsOk())
        icons.AddIcon(large);
    SetIcons(icons);

    CreateMenus();
    UpdateRemoteServerMenuItem();
    Bind(wxEVT_MENU, &TavrelFrame::OnRemoteServerCommand, this, ID_REMOTE_SERVER);

    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    SetStatusText(_("Welcome to Tavrel."), 0);

    // The persistence manager saves the geometry when the window is destroyed.
    SetName("MainWindow");
    wxPersistenceManager::Get().RegisterAndRestore(this);

    m_stack = new DeviceStack(this);
    m_sizer = new wxBoxSizer(wxVERTICAL);
    m_stack->SetSizer(m_sizer);
    // The stack goes before the frame's queued calls do when the frame is destroyed.
    m_stack->Bind(wxEVT_DESTROY,
                  [this](wxWindowDestroyEvent& event)
                  {
                      if (event.GetEventObject() == m_stack)
                      {
                          m_stack = nullptr;
                          m_sizer = nullptr;
                      }
                      event.Skip();
                  });
    // The placeholder stands above the stack, not in it: the stack scrolls its children by
    // moving each of them, which GTK refuses, with a warning at every step, for a hidden one.
    CreatePlaceholder();
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_placeholder, 0, wxEXPAND);
    frameSizer->Add(m_stack, 1, wxEXPAND);
    SetSizer(frameSizer);
    FitToContents();

    // Children get their final sizes once the frame is on screen (fonts and images are measured
    // then), and the frame follows them as a sizer-managed frame did.
    Bind(wxEVT_SHOW,
         [this](wxShowEvent& event)
         {
             if (event.IsShown())
                 CallAfter([this] { FitToContents(); });
             event.Skip();
         });
    // Under a window manager the frame learns how tall its title bar is only once the manager
    // has framed it; a fit made before that cuts a tall stack to the whole screen's height, and
    // the title bar then pushes the frame's bottom off the screen.
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             if (m_fittedDecorations >= 0 && GetSize().y - GetClientSize().y != m_fittedDecorations)
             {
                 m_fittedDecorations = -1;
                 CallAfter([this] { FitToContents(); });
             }
             event.Skip();
         });
    Bind(wxEVT_DPI_CHANGED,
         [this](wxDPIChangedEvent& event)
         {
             FitToContents();
             event.Skip();
         });
    return true;
}

void TavrelFrame::CreateMenus()
{
    auto* tavrelMenu = new wxMenu;
    tavrelMenu->Append(ID_REMOTE_SERVER, ".", wxString());
    tavrelMenu->Append(ID_SCAN_USB, _("Scan USB for Devices\tCtrl-Z"),
                       _("Forces a scan of the USB for attached devices."));
    tavrelMenu->AppendSeparator();
    tavrelMenu->Append(wxID_PREFERENCES, wxString(), _("Setup Tavrel preferences."));
    tavrelMenu->AppendSeparator();
    tavrelMenu->Append(wxID_EXIT, wxString(), _("Quit Tavrel."));

    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, _("&About Tavrel...\tF1"), _("About Zephlon Tavrel."));

    auto* menuBar = new wxMenuBar;
    menuBar->Append(tavrelMenu, _("&Tavrel"));
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);
}

void TavrelFrame::CreatePlaceholder()
{
    zpCDeviceWindow* placeholder = zpCDeviceWindow::CreateNull(this);
    placeholder->Show();
    m_placeholder = placeholder;
}

boost::signals2::connection TavrelFrame::ConnectPreferencesChanged(
    const boost::signals2::signal<void(const zpCPreferences&)>::slot_type& slot)
{
    return preferencesChanged.connect(slot, boost::signals2::at_back);
}

void TavrelFrame::FitToContents()
{
    if (!m_sizer || IsBeingDeleted())
        return;
    const wxSize content = m_sizer->GetMinSize();
    const wxSize placeholder =
        m_placeholder && m_placeholder->IsShown() ? m_placeholder->GetEffectiveMinSize() : wxSize(0, 0);
    // The frame follows the stack, up to the height of the screen it is on; beyond that the
    // stack scrolls, so that the lower windows can still be reached.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const int decorations = GetSize().y - GetClientSize().y;
    m_fittedDecorations = decorations;
    const int available = std::max(area.height - decorations - placeholder.y, 1);
    wxSize client = content;
    if (content.y > available)
    {
        client.y = available;
        client.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        m_stack->SetScrollRate(0, FromDIP(10));
    }
    else
        m_stack->SetScrollRate(0, 0);
    m_stack->SetVirtualSize(content);
    m_stack->FitInside();
    client.x = std::max(client.x, placeholder.x);
    client.y += placeholder.y;
    SetMinClientSize(client);
    SetClientSize(client);
    Layout();
}

void TavrelFrame::UpdateRemoteServerMenuItem()
{
    wxMenuBar* menuBar = GetMenuBar();
    if (!menuBar)
        return;
    if (wxMenuItem* item = menuBar->FindItem(ID_REMOTE_SERVER))
    {
        if (m_remote)
        {
            item->SetItemLabel(_("Disconnect from &remote server\tCtrl-Shift-R"));
            item->SetHelp(_("Show devices connected to this machine."));
        }
        else
        {
            item->SetItemLabel(_("Connect to &remote server...\tCtrl-R"));
            item->SetHelp(_("Show devices connected to another machine."));
        }
    }
    menuBar->Enable(ID_SCAN_USB, !m_remote);
}

void TavrelFrame::OnClose(wxCloseEvent& event)
{
    // Nothing queued for the frame builds on it once it closes: a report of the realm still on
    // its way would build a device window on the stack that is going now. The frame's other
    // queued calls find the stack gone and do nothing.
    if (m_manager)
        m_manager->StopReports();
    // The device windows go before the frame, so each closes its device while the frame and
    // its signals still exist.
    std::vector<wxWindow*> children(GetChildren().begin(), GetChildren().end());
    for (wxWindow* child : children)
        if (child != GetStatusBar())
            child->Destroy();
    m_placeholder = nullptr;
    devices.clear();
    event.Skip();
}

void TavrelFrame::OnExit(wxCommandEvent&)
{
    Close(true);
}

void TavrelFrame::OnAbout(wxCommandEvent&)
{
    wxAboutBox(MakeAboutInfo(), this);
}

void TavrelFrame::OnPreferences(wxCommandEvent&)
{
    if (!m_preferencesEditor)
    {
        m_preferencesEditor = std::make_unique<zpCPreferencesEditor>();
        m_preferencesEditor->AddPage(new zpCPreferencesGeneralPage);
        zpFactory::Mirvo::AddProxySettingsPage(*m_preferencesEditor, wxGetApp().GetMirvoSettings());
    }
    m_preferencesEditor->Show(this);
}

void TavrelFrame::OnScanUSB(wxCommandEvent&)
{
    ScanUSB();
}

bool TavrelFrame::StartUsingRealm(const std::string& realm, std::vector<zpCDeviceWindow*>* windows,
                                  const wxString& cause)
{
    struct StartupWindows
    {
        std::vector<zpCDeviceWindow*>*& slot;
        ~StartupWindows() { slot = nullptr; }
    } reset{m_startupWindows};
    m_startupWindows = windows;

    try
    {
        m_manager.reset();
        m_manager = std::make_unique<TavrelAppManager>(this, realm);
        m_manager->StartMonitoring();
        return true;
    }
    catch (...)
    {
        const wxString message = GetCurrentExceptionMessage();
        if (realm == "local" && m_manager)
        {
            // Opening devices needs no monitoring; changes are found by scanning.
            wxLogStatus(this, "Device connection detection unavailable: %s", message);
            ScanUSB();
            return true;
        }
        m_manager.reset();
        const wxString error = wxString::Format("Failed to retrieve the available devices: %s", message);
        if (cause.empty())
            wxLogError("%s", error);
        else
            wxLogError("%s\n\n%s", cause, error);
        return false;
    }
}

zpCDeviceWindow* TavrelFrame::AddNewDevice(const std::string& serial)
{
    std::unique_ptr<zpCTavrel> device = m_manager ? m_manager->Open(serial) : nullptr;
    if (!device)
    {
        wxLogError(_("Opening device with serial number \"%s\" failed."), wxString::FromUTF8(serial));
        return nullptr;
    }
    zpCDeviceWindow* window = zpCDeviceWindow::Open(m_stack, zpCTavrelMT(std::move(device)));
    m_sizer->Add(window, 0, wxEXPAND | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 0);
    devices[serial] = window;
    return window;
}

void TavrelFrame::OnDeviceAdded(const std::string& serial)
{
    if (m_switchArrivals)
    {
        m_switchArrivals->push_back(serial);
        return;
    }
    // The window that exists already keeps its device: opening the device again would leave that
    // window without an entry and never closed.
    if (devices.find(serial) != devices.end())
    {
        wxLogDebug("Device \"%s\" arrived again while its window is open; ignored.", serial);
        return;
    }
    zpCDeviceWindow* window = AddNewDevice(serial);
    if (!window)
        return;
    if (m_startupWindows)
        m_startupWindows->push_back(window);
    else
        ShowNewDeviceWindows({window});
}

void TavrelFrame::UpdatePlaceholder()
{
    if (m_placeholder)
        m_placeholder->Show(devices.empty());
    FitToContents();
}

void TavrelFrame::ShowNewDeviceWindows(const std::vector<zpCDeviceWindow*>& windows)
{
    UpdatePlaceholder();
    // A window can be gone before the call runs (its device left at once): it is skipped then.
    std::vector<wxWeakRef<zpCDeviceWindow>> shown(windows.begin(), windows.end());
    CallAfter(
        [this, shown]
        {
            for (const auto& window : shown)
                if (window)
                {
                    window->ShowWithEffect(wxSHOW_EFFECT_SLIDE_TO_RIGHT);
                    RefitWhenFirstDrawn(window.get());
                }
        });
}

namespace
{
// The best sizes the toolkit keeps for the window and everything in it.
void ForgetBestSizes(wxWindow* window)
{
    window->InvalidateBestSize();
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            ForgetBestSizes(child);
}
} // namespace

void TavrelFrame::RefitWhenFirstDrawn(wxWindow* window)
{
    // GTK applies a text's own font (the sensor values' smaller one, the bold model name) only
    // once the text is about to be drawn; measured before, a device window comes out wider than
    // it is, and the frame keeps that width.
    auto drawn = std::make_shared<bool>(false);
    window->Bind(wxEVT_PAINT,
                 [this, window, drawn](wxPaintEvent& event)
                 {
                     event.Skip();
                     if (*drawn)
                         return;
                     *drawn = true;
                     wxWeakRef<wxWindow> weak(window);
                     CallAfter(
                         [this, weak]
                         {
                             if (!weak)
                                 return;
                             ForgetBestSizes(weak.get());
                             FitToContents();
                         });
                 });
}

namespace
{
// Destroys now a removed device window that is waiting for the idle time to be destroyed.
void DestroyGoneWindow(zpCDeviceWindow* window)
{
    // The window has scheduled its destruction for the next idle time, unless a modal dialog
    // over it keeps it until the dialog closes. While a realm's reports keep coming no idle time
    // comes, and every window that went would stay until the reports end. Only a nested loop
    // that yields may still have the window's own code below it.
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (window && wxTheApp->IsScheduledForDestruction(window) && !(loop && loop->IsYielding()))
        window->Destroy();
}
} // namespace

void TavrelFrame::RemoveDeviceWindow(const std::string& serial)
{
    wxWeakRef<zpCDeviceWindow> window(devices[serial]);
    devices.erase(serial);
    CallAfter(
        [this, window]
        {
            if (window)
            {
                window->HideWithEffect(wxSHOW_EFFECT_SLIDE_TO_LEFT);
                if (m_sizer)
                    m_sizer->Detach(window.get());
            }
            UpdatePlaceholder();
        });
    deviceRemoved(serial);
    DestroyGoneWindow(window);
}

void TavrelFrame::OnDeviceRemoved(const std::string& serial)
{
    if (devices.find(serial) == devices.end())
    {
        wxLogDebug("Spurious device removed notification for \"%s\"", serial);
        return;
    }
    RemoveDeviceWindow(serial);
}

void TavrelFrame::ScanUSB()
{
    wxLogDebug("ScanUSB: Scanning for devices...");
    std::vector<std::string> gone;
    for (const auto& [serial, window] : devices)
        if (!window->IsDeviceOpen())
            gone.push_back(serial);
    for (const std::string& serial : gone)
        RemoveDeviceWindow(serial);
    zpCTavrel scanner;
    const int32_t count = scanner.EnumerateDevices();
    wxLogDebug("ScanUSB: Counted: %d", count);
    std::vector<zpCDeviceWindow*> added;
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string serial = scanner.GetEnumeratedSerial(i);
        if (m_switchArrivals)
        {
            m_switchArrivals->push_back(serial);
            continue;
        }
        if (devices.find(serial) != devices.end())
            continue;
        if (zpCDeviceWindow* window = AddNewDevice(serial))
            added.push_back(window);
    }
    ShowNewDeviceWindows(added);
}

void TavrelFrame::OnRemoteServerCommand(wxCommandEvent&)
{
    std::unique_ptr<wxBusyInfo> busy;
    if (m_remote)
    {
        SwitchToRealm("local", busy);
        return;
    }
    if (!m_remoteSettings)
        m_remoteSettings = std::make_unique<RemoteServerSettings>();
    if (!EditRemoteServerSettings(*m_remoteSettings, this))
        return;
    // The realm text may hold the password: it goes to the device manager and nowhere else.
    const std::string realm = MakeRemoteRealm(*m_remoteSettings);
    busy = std::make_unique<wxBusyInfo>(wxBusyInfoFlags()
                                            .Parent(this)
                                            .Title("<b>Connecting to TROIP server</b>")
                                            .Text("Please Wait...")
                                            .Foreground(*wxWHITE)
                                            .Background(*wxBLACK)
                                            .Transparency(204));
    SwitchToRealm(realm, busy, GetRemoteServerAddressProblem(*m_remoteSettings));
}

bool TavrelFrame::SwitchToRealm(const std::string& realm, std::unique_ptr<wxBusyInfo>& busy,
                                const wxString& cause)
{
    std::unique_ptr<TavrelAppManager> old = std::move(m_manager);
    const std::vector<std::pair<std::string, zpCDeviceWindow*>> listed(devices.begin(), devices.end());

    // The new realm's devices wait until the old windows have left the list, so a serial
    // number both realms know gets a window of the new realm and no entry is lost.
    std::vector<std::string> arrivals;
    bool started = false;
    {
        struct Collecting
        {
            std::vector<std::string>*& slot;
            ~Collecting() { slot = nullptr; }
        } collecting{m_switchArrivals};
        m_switchArrivals = &arrivals;
        started = StartUsingRealm(realm, nullptr, cause);
    }
    busy.reset();
    if (!started)
    {
        m_manager = std::move(old);
        return false;
    }

    m_remote = !m_remote;
    UpdateRemoteServerMenuItem();
    old.reset();
    for (const auto& [serial, window] : listed)
        if (devices.find(serial) != devices.end())
            RemoveDeviceWindow(serial);

    std::vector<zpCDeviceWindow*> windows;
    for (const std::string& serial : arrivals)
    {
        if (devices.find(serial) != devices.end())
            continue;
        if (zpCDeviceWindow* window = AddNewDevice(serial))
            windows.push_back(window);
    }
    ShowNewDeviceWindows(windows);
    return true;
}
