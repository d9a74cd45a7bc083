// The device window's profile: loading a panel file into panels with their toggle buttons,
// unloading and reloading it, the file watcher that marks a changed profile, the colour button's
// panel menu, and the sounds the panels and scripts play.

#include "zpCDeviceWindow.h"

#include "AppPaths.h"
#include "ColorButton.h"
#include "ColorizedBundleImpl.h"
#include "ProgramImages.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowPlacement.h"
#include "zpCComponentList.h"
#include "zpCConfigStore.h"
#include "zpCLuaUIScriptEngine.h"
#include "zpCMessageBox.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"
#include "zpCScriptDebugLog.h"
#include "zpCSound.h"
#include "zpCTavrel.h"
#include "zpCTogglePanel.h"
#include "zpXmlResource.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/tglbtn.h>
#include <wx/weakref.h>
#include <wx/wrapsizer.h>

#include <stdexcept>

namespace
{
// Accepts one profile dropped on the profile button.
class zpXTRDropTarget : public wxFileDropTarget
{
public:
    explicit zpXTRDropTarget(zpCDeviceWindow* window) : m_window(window) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        return m_window->LoadDroppedProfile(files);
    }

private:
    zpCDeviceWindow* m_window;
};

struct PanelColor
{
    const char* label;
    unsigned char red, green, blue;
};
// By menu id, from zpCDeviceWindow::MenuFirstColor.
const PanelColor PANEL_COLORS[] = {
    {wxTRANSLATE("Blue"), 0, 0, 255},     {wxTRANSLATE("Green"), 0, 255, 0},
    {wxTRANSLATE("Orange"), 255, 165, 0}, {wxTRANSLATE("Purple"), 128, 0, 128},
    {wxTRANSLATE("Red"), 255, 0, 0},      {wxTRANSLATE("Yellow"), 255, 255, 0},
};

wxSizerFlags RowFlags()
{
    // Hidden controls keep their place, so the row does not jump as they come and go.
    return wxSizerFlags().Centre().Border(wxALL).ReserveSpaceEvenIfHidden();
}
} // namespace

void zpCDeviceWindow::BindProfileHandlers()
{
    m_loadButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnLoadProfile, this);
    m_loadButton->SetDropTarget(new zpXTRDropTarget(this));
    m_reloadButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnReloadButton, this);
    // Sent by the panels' Ctrl+R and F5; it travels up from the panel.
    Bind(wxEVT_MENU, &zpCDeviceWindow::OnRefreshCommand, this, wxID_REFRESH);
}

std::unique_ptr<zpCScriptEngine> zpCDeviceWindow::CreateScriptEngine(zpCTavrel* device)
{
    auto engine = std::make_unique<zpCLuaUIScriptEngine>(device, this);
    engine->SetStopQuestion(this);
    return engine;
}

bool zpCDeviceWindow::LoadProfile(const wxString& fileName)
{
    // A copy: the caller may pass m_profilePath, which the unload clears.
    const wxString file = fileName;
    if (!m_fileWatcher)
    {
        auto watcher = std::make_unique<wxFileSystemWatcher>();
        watcher->SetOwner(this);
        m_fileWatcher = std::move(watcher);
        Bind(wxEVT_FSWATCHER, &zpCDeviceWindow::OnProfileFileChanged, this);
    }
    UnloadProfile();
    m_profilePath = file;

    m_resource = zpXmlResource::Create(this, m_profilePath);
    if (!m_resource)
        return false;
    const wxString directory = GetProfileDirectory();
    m_fileWatcher->Add(wxFileName::DirName(directory), wxFSW_EVENT_MODIFY);
    m_profileFiles.push_back(m_profilePath);

    if (HasDevice())
    {
        // Before any script element runs, so the scripts and the components' bindings find it.
        zpCTavrelMT::LockedDevice locked = m_device.Lock();
        m_scriptEngine = CreateScriptEngine(locked.get());
        locked->AddEventHandler(this);
    }
    m_resource->LoadProfileScripts(directory);

    m_panels.emplace();
    m_resource->RegisterComponentHandlers();
    for (m_panelIndex = 0; m_panelIndex < ZP_MAX_PANELS; ++m_panelIndex)
    {
        auto* panel = dynamic_cast<zpCPanel*>(
            m_resource->LoadProfilePanel(this, wxString::Format("panel%d", m_panelIndex + 1)));
        if (!panel)
            break;
        panel->RegisterControlsForScripts();
        // The contents grew the frame by its status bar after the saved geometry was applied;
        // put back exactly the saved frame rectangle, or every reload would grow the panel.
        if (static_cast<size_t>(m_panelIndex) < m_savedPanelStates.size())
        {
            LoadedPanelState& state = m_savedPanelStates[m_panelIndex];
            wxRect saved;
            if (state.RestoreField("x", &saved.x) && state.RestoreField("y", &saved.y) &&
                state.RestoreField("w", &saved.width) && state.RestoreField("h", &saved.height))
                panel->SetSize(saved);
        }
        wxAcceleratorEntry keys[2];
        keys[0].Set(wxACCEL_CTRL, 'R', wxID_REFRESH);
        keys[1].Set(wxACCEL_NORMAL, WXK_F5, wxID_REFRESH);
        panel->SetAcceleratorTable(wxAcceleratorTable(2, keys));
        if (m_panelIndex == 0)
            BuildPanelsRow();
        AddPanelToggle(panel);
    }

    if (m_panels->empty())
    {
        ShowMessageBox(
            _("The profile XML was valid, but no dialogs have been specified.\nTherefore, the profile is "
              "essentially null.  Sorry."),
            _("Tavrel: Empty profile"), wxOK | wxICON_INFORMATION, nullptr);
        return true;
    }
    SetStatusText(m_resource->HadErrors() ? _("Tavrel profile loaded but with some errors.")
                                          : _("Tavrel profile loaded successfully."));
    LayoutAndFit();
    Layout();
    GetColorButton()->Show();
    for (const auto& entry : *m_panels)
        entry->GetButton()->Show();
    m_reloadButton->Show();
    if (m_savedPanelStates.empty())
        m_panels->front()->ShowPanel(true);
    RunInitScripts();
    return true;
}

void zpCDeviceWindow::BuildPanelsRow()
{
    auto* group = new wxBoxSizer(wxHORIZONTAL);
    m_panelsRow->Add(group, wxSizerFlags(1).Expand());
    m_panelsRow->Add(m_profileModifiedIcon, RowFlags());
    m_reloadButton->SetToolTip(_("Reload the current profile."));
    m_panelsRow->Add(m_reloadButton, RowFlags());

    ColorButton* colorButton = GetColorButton();
    colorButton->Hide();
    group->Add(colorButton, RowFlags());
    m_toggleSizer = new wxWrapSizer(wxHORIZONTAL);
    group->Add(m_toggleSizer, wxSizerFlags(1).Centre());
    if (m_deviceColor.IsOk())
        UpdateColorButton(m_deviceColor);
}

void zpCDeviceWindow::AddPanelToggle(zpCPanel* panel)
{
    const wxString label = wxString::Format("%d", static_cast<int>(m_panels->size()) + 1);
    const wxString tooltip = wxString::Format(_("Show or hide \"%s\" panel."), panel->GetTitle());
    m_panels->push_back(std::make_unique<zpCTogglePanel>(panel, this, label, tooltip));
    m_toggleSizer->Add(m_panels->back()->GetButton(), RowFlags());
}

void zpCDeviceWindow::UnloadProfile()
{
    m_components.clear();
    m_initScripts.clear();
    m_triggerScripts.clear();
    m_triggerFailureReported = false;
    m_reportedCallbacks.clear();
    m_stoppedScripts.clear();
    if (m_componentList)
    {
        m_componentList->Clear();
        m_componentList->Hide();
    }
    // The window's own subscriptions serve only the trigger scripts of the profile.
    DestroySubscriptions();
    if (HasDevice())
    {
        // No update reaches the window or a component from here on.
        m_device.Lock()->RemoveAllEventHandlers();
    }
    m_scriptEngine.reset();
    if (m_fileWatcher)
        m_fileWatcher->RemoveAll();
    m_profilePath.clear();
    m_profileFiles.clear();
    m_reloadButton->Hide();
    m_profileModifiedIcon->Hide();
    m_resource.reset();
    if (m_panels)
    {
        m_panels.reset();
        if (m_colorButton)
            m_colorButton->Hide();
        // The colour button, the icon and the reload button survive; the sizers between go.
        m_panelsRow->Clear(false);
        m_toggleSizer = nullptr;
    }
}

void zpCDeviceWindow::ReloadProfile()
{
    if (!m_panels)
        return;
    m_savedPanelStates = SavePanelStates(*m_panels);
    struct ForgetStates
    {
        std::vector<LoadedPanelState>& states;
        ~ForgetStates() { states.clear(); }
    } forget{m_savedPanelStates};
    LoadProfile(m_profilePath);
}

std::vector<LoadedPanelState>
zpCDeviceWindow::SavePanelStates(const std::vector<std::unique_ptr<zpCTogglePanel>>& panels)
{
    std::vector<LoadedPanelState> states;
    for (const auto& entry : panels)
    {
        LoadedPanelState state;
        state.shown = entry->GetPanel()->IsShown();
        entry->GetPanel()->SaveGeometry(state);
        states.push_back(std::move(state));
    }
    return states;
}

wxString zpCDeviceWindow::GetProfileDirectory() const
{
    if (m_profilePath.empty())
        return wxString();
    return wxFileName(m_profilePath).GetPathWithSep();
}

zpCPanel* zpCDeviceWindow::CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& position, const wxSize& size, const wxString& name)
{
    auto* panel = new zpCPanel(m_device, m_deviceColor, wxString::Format(_("Panel #%d"), m_panelIndex + 1));
    panel->Create(parent, id, title, position, size,
                  zpCPanel::GetFrameStyle(wxGetApp().GetPreferences().ShowPanelsInTaskbar), name);
    panel->SetIcons(GetIconBundle("tavrel2"));
    if (static_cast<size_t>(m_panelIndex) < m_savedPanelStates.size())
    {
        LoadedPanelState& state = m_savedPanelStates[m_panelIndex];
        panel->RestoreToGeometry(state);
        if (state.shown)
            panel->Show();
        return panel;
    }
    if (position == wxDefaultPosition)
        panel->CentreOnParent();
    else
        panel->Move(position);
    if (size != wxDefaultSize)
    {
        panel->SetClientSize(size);
        if (position == wxDefaultPosition)
            panel->CentreOnParent();
    }
    // A window manager would otherwise put the panel where it likes when it is first shown.
    KeepProgramPosition(panel);
    return panel;
}

void zpCDeviceWindow::RegisterComponent(zpEComponentKind kind, wxWindow*, const wxString& label,
                                        uint32_t address, uint32_t bit, const wxString& extra)
{
    m_components.push_back({kind, label, address, bit, extra});
    GetComponentList()->AddComponent(kind, label, address, bit, extra);
}

zpCComponentList* zpCDeviceWindow::GetComponentList()
{
    if (!m_componentList)
        m_componentList = new zpCComponentList(this, m_device, m_deviceColor);
    return m_componentList;
}

std::vector<zpCPanel*> zpCDeviceWindow::GetPanels() const
{
    std::vector<zpCPanel*> panels;
    if (m_panels)
        for (const auto& entry : *m_panels)
            panels.push_back(entry->GetPanel());
    return panels;
}

wxToggleButton* zpCDeviceWindow::GetPanelToggle(size_t index) const
{
    return m_panels && index < m_panels->size() ? (*m_panels)[index]->GetButton() : nullptr;
}

void zpCDeviceWindow::ShowAllPanels(bool show)
{
    if (m_panels)
        for (const auto& entry : *m_panels)
            entry->ShowPanel(show);
}

zpCPanel* zpCDeviceWindow::FindPanel(const wxString& name) const
{
    if (m_panels)
        for (const auto& entry : *m_panels)
            if (entry->GetPanel()->GetName() == name)
                return entry->GetPanel();
    return nullptr;
}

void zpCDeviceWindow::RestylePanels(bool showInTaskbar)
{
    if (!m_panels)
        return;
    const long style = zpCPanel::GetFrameStyle(showInTaskbar);
    for (const auto& entry : *m_panels)
    {
        zpCPanel* panel = entry->GetPanel();
        const bool shown = panel->IsShown();
        if (shown)
            panel->Hide();
        panel->SetWindowStyleFlag(style);
        if (shown)
            panel->Show();
    }
}

// The ways a user starts a load.

void zpCDeviceWindow::OnLoadProfile(wxCommandEvent&)
{
    const wxString directory = wxConfigBase::Get()->Read("MainWindow/LastProfilePath", wxString());
    wxFileDialog dialog(this, _("Select a Tavrel profile..."), directory, wxString(),
                        _("Tavrel XML files (*.xtr)|*.xtr|All files (*.*)|*.*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_CANCEL)
        return;
    if (ShouldDiscardDialogInput())
        return;
    LoadChosenProfile(dialog.GetPath());
}

void zpCDeviceWindow::LoadChosenProfile(const wxString& path)
{
    {
        zpCConfigStore::Batch batch;
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("MainWindow/LastProfilePath", wxFileName(path).GetPath());
        config->Write("MainWindow/LastProfile", path);
    }
    LoadProfile(path);
}

bool zpCDeviceWindow::LoadDroppedProfile(const wxArrayString& files)
{
    if (files.size() != 1)
        return false;
    // The drop is finished by the toolkit's own code, which must not see an exception.
    try
    {
        return LoadProfile(files[0]);
    }
    catch (...)
    {
        wxLogError(_("An unexpected error has occurred: %s"), GetCurrentExceptionMessage());
        return false;
    }
}

void zpCDeviceWindow::OnReloadButton(wxCommandEvent&)
{
    ReloadProfile();
}

void zpCDeviceWindow::OnRefreshCommand(wxCommandEvent&)
{
    // The key was pressed in a panel that the reload destroys: reload once its handler is over,
    // and not at all when the window went in between.
    wxWeakRef<zpCDeviceWindow> self(this);
    wxTheApp->CallAfter(
        [self]
        {
            if (self)
                self->ReloadProfile();
        });
}

void zpCDeviceWindow::OnProfileFileChanged(wxFileSystemWatcherEvent& event)
{
    for (const wxString& file : m_profileFiles)
    {
        if (wxFileName(file).SameAs(event.GetPath()))
        {
            m_profileModifiedIcon->Show();
            Layout();
            return;
        }
    }
}

// The panel menu of the colour button.

std::unique_ptr<wxMenu> zpCDeviceWindow::CreatePanelMenu()
{
    auto menu = std::make_unique<wxMenu>();
    menu->Append(MenuBringShownToTop, _("&Bring shown to top"));
    menu->Append(MenuShowAll, _("&Show all"));
    menu->Append(MenuHideAll, _("&Hide all"));
    menu->Append(MenuUnloadProfile, _("&Unload profile"));
    menu->AppendSeparator();
    menu->Append(MenuToggleComponents, m_componentList && m_componentList->IsShown() ? _("Hide &components")
                                                                                     : _("Show &components"));
    menu->AppendSeparator();
    menu->Append(MenuToggleScriptLog,
                 m_scriptLog->IsShown() ? _("Hide script &debug log") : _("Show script &debug log"));
    menu->AppendSeparator();
    auto* colors = new wxMenu;
    for (int i = 0; i <= MenuLastColor - MenuFirstColor; ++i)
    {
        const PanelColor& color = PANEL_COLORS[i];
        auto* item = new wxMenuItem(colors, MenuFirstColor + i, wxGetTranslation(color.label));
        item->SetBitmap(
            ColorizeBundle(GetImageBundle("sphere_small"), wxColour(color.red, color.green, color.blue)));
        colors->Append(item);
    }
    colors->Append(MenuAnotherColor, _("&Another one..."));
    menu->AppendSubMenu(colors, _("Change &color to"));
    return menu;
}

void zpCDeviceWindow::OnPanelCommands(wxCommandEvent&)
{
    std::unique_ptr<wxMenu> menu = CreatePanelMenu();
    const wxPoint at = GetColorButton()->GetPosition();
    const int height = GetColorButton()->GetSize().GetHeight();
    // The menu runs its own event loop; the window may be gone when it returns.
    wxWeakRef<zpCDeviceWindow> self(this);
    const int id = GetPopupMenuSelectionFromUser(*menu, at.x, at.y + height - 1);
    if (self && id != wxID_NONE)
        self->OnPanelMenuChoice(id);
}

void zpCDeviceWindow::OnPanelMenuChoice(int id)
{
    switch (id)
    {
    case MenuBringShownToTop:
        for (zpCPanel* panel : GetPanels())
            if (panel->IsShown())
                panel->Raise();
        break;
    case MenuShowAll:
        ShowAllPanels(true);
        break;
    case MenuHideAll:
        ShowAllPanels(false);
        break;
    case MenuUnloadProfile:
        UnloadProfile();
        LayoutAndFit();
        SetStatusText(_("Tavrel profile unloaded."));
        break;
    case MenuToggleComponents:
        GetComponentList()->Show(!GetComponentList()->IsShown());
        break;
    case MenuToggleScriptLog:
        m_scriptLog->Show(!m_scriptLog->IsShown());
        break;
    case MenuAnotherColor:
        ChooseCustomColor();
        break;
    default:
        if (id >= MenuFirstColor && id <= MenuLastColor)
        {
            const PanelColor& color = PANEL_COLORS[id - MenuFirstColor];
            DoChangeDeviceColor(wxColour(color.red, color.green, color.blue));
            break;
        }
        wxFAIL_MSG("Unexpected menu selection");
        break;
    }
}

// Sounds.

wxString zpCDeviceWindow::FindSoundFileIn(const wxString& dataDirectory, const wxString& name)
{
    if (wxFileName(name).IsAbsolute())
        return name;
    // The program's own Sounds first; an installation keeps its sounds one folder up, beside the
    // folder of the program, so that folder is looked in whenever the file is not in the first.
    wxFileName folder = wxFileName::DirName(dataDirectory);
    folder.MakeAbsolute();
    std::vector<wxFileName> folders{folder};
    if (folder.GetDirCount() >= 2)
    {
        folder.RemoveLastDir();
        folders.push_back(folder);
    }
    for (wxFileName sounds : folders)
    {
        sounds.AppendDir("Sounds");
        wxFileName file(name);
        file.MakeAbsolute(sounds.GetPath());
        if (file.FileExists())
            return file.GetFullPath();
    }
    return wxString();
}

wxString zpCDeviceWindow::FindSoundFile(const wxString& name) const
{
    return FindSoundFileIn(GetProgramDirectory(), name);
}

void zpCDeviceWindow::PlaySound(const wxString& name) const
{
    if (name.empty())
    {
        RingSystemBell();
        return;
    }
    const wxString path = FindSoundFile(name);
    if (!path.empty())
    {
        std::unique_ptr<zpCSound> sound = zpCSound::Load(path);
        if (sound && sound->Play())
            return;
    }
    throw std::runtime_error("Failed to play the sound \"" + name.utf8_string() + "\".");
}
