#include "zpCProfileSession.h"

#include "AppPaths.h"
#include "ProgramImages.h"
#include "zpCComponentList.h"
#include "zpCLuaUIScriptEngine.h"
#include "zpCMessageBox.h"
#include "zpCPanel.h"
#include "zpCProfileSessionHost.h"
#include "zpCScriptDebugLog.h"
#include "zpCScriptEngine.h"
#include "zpCScriptEvents.h"
#include "zpCSound.h"
#include "zpCTavrel.h"
#include "zpCTogglePanel.h"
#include "zpObjectPointerArgument.h"
#include "zpXmlResource.h"

#include <wx/accel.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <stdexcept>

zpCProfileSession::zpCProfileSession(zpCProfileSessionHost& host, const wxString& logTitle)
    : m_host(host), m_logEntries(new zpCLogListModel), m_logTitle(logTitle)
{
    m_watcherEvents.Bind(wxEVT_FSWATCHER,
                         [this](wxFileSystemWatcherEvent& event) { OnProfileFileChanged(event); });
}

zpCProfileSession::~zpCProfileSession()
{
    UnloadProfile();
    if (m_componentList)
        m_componentList->Destroy();
}

std::unique_ptr<zpCScriptEngine> zpCProfileSession::CreateScriptEngine(zpCTavrel* device)
{
    auto engine = std::make_unique<zpCLuaUIScriptEngine>(device, this);
    engine->SetStopQuestion(this);
    return engine;
}

// Loading, unloading and reloading.

void zpCProfileSession::WatchProfileFiles()
{
    if (m_fileWatcher)
        return;
    auto watcher = std::make_unique<wxFileSystemWatcher>();
    watcher->SetOwner(&m_watcherEvents);
    m_fileWatcher = std::move(watcher);
}

bool zpCProfileSession::LoadProfile(const wxString& fileName)
{
    // A copy: the caller may pass m_profilePath, which the unload clears.
    const wxString file = fileName;
    WatchProfileFiles();
    UnloadProfile();
    m_profilePath = file;

    m_resource = zpXmlResource::Create(this, m_profilePath);
    if (!m_resource)
        return false;
    const wxString directory = GetProfileDirectory();
    m_fileWatcher->Add(wxFileName::DirName(directory), wxFSW_EVENT_MODIFY);
    m_profileFiles.push_back(m_profilePath);

    const zpCTavrelMT& device = m_host.GetDevice();
    if (device.HasDevice())
    {
        // Before any script element runs, so the scripts and the components' bindings find it.
        zpCTavrelMT::LockedDevice locked = device.Lock();
        m_scriptEngine = CreateScriptEngine(locked.get());
        locked->AddEventHandler(this);
    }
    m_resource->LoadProfileScripts(directory);

    m_panels.emplace();
    m_resource->RegisterComponentHandlers();
    for (m_panelIndex = 0; m_panelIndex < ZP_MAX_PANELS; ++m_panelIndex)
    {
        auto* panel = dynamic_cast<zpCPanel*>(m_resource->LoadProfilePanel(
            m_host.GetPanelsParent(), wxString::Format("panel%d", m_panelIndex + 1)));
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
    m_host.SetStatusText(m_resource->HadErrors() ? _("Tavrel profile loaded but with some errors.")
                                                 : _("Tavrel profile loaded successfully."));
    std::vector<wxToggleButton*> toggles;
    for (const auto& entry : *m_panels)
        toggles.push_back(entry->GetButton());
    m_host.ShowPanelToggles(toggles);
    if (m_savedPanelStates.empty())
        m_panels->front()->ShowPanel(true);
    RunInitScripts();
    return true;
}

void zpCProfileSession::AddPanelToggle(zpCPanel* panel)
{
    const wxString label = wxString::Format("%d", static_cast<int>(m_panels->size()) + 1);
    const wxString tooltip = wxString::Format(_("Show or hide \"%s\" panel."), panel->GetTitle());
    m_panels->push_back(std::make_unique<zpCTogglePanel>(panel, m_host.GetPanelsParent(), label, tooltip));
    std::erase(m_unlistedPanels, panel);
}

void zpCProfileSession::UnloadProfile()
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
    // The session's own subscriptions serve only the trigger scripts of the profile.
    DestroySubscriptions();
    const zpCTavrelMT& device = m_host.GetDevice();
    if (device.HasDevice())
    {
        // No update reaches the session or a component from here on.
        device.Lock()->RemoveAllEventHandlers();
    }
    m_scriptEngine.reset();
    if (m_fileWatcher)
        m_fileWatcher->RemoveAll();
    m_profilePath.clear();
    m_profileFiles.clear();
    m_host.ShowProfileModified(false);
    m_resource.reset();
    m_panels.reset();
    DestroyUnlistedPanels();
    // The toggles' buttons went with their panels.
    m_host.ShowPanelToggles({});
}

void zpCProfileSession::DestroyUnlistedPanels()
{
    for (const wxWeakRef<zpCPanel>& panel : m_unlistedPanels)
        if (panel)
        {
            panel->Hide();
            panel->Destroy();
        }
    m_unlistedPanels.clear();
}

void zpCProfileSession::ReloadProfile()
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
zpCProfileSession::SavePanelStates(const std::vector<std::unique_ptr<zpCTogglePanel>>& panels)
{
    std::vector<LoadedPanelState> states;
    for (const auto& entry : panels)
    {
        LoadedPanelState state;
        state.shown = entry->GetPanel()->IsShown();
        entry->GetPanel()->SaveGeometry(state);
        // The toolkit saves a maximized panel's maximized rectangle as its size; the new panel
        // is to go back to the normal one when the user un-maximizes it.
        const wxRect normal = entry->GetNormalRect();
        state.SaveField("x", normal.x);
        state.SaveField("y", normal.y);
        state.SaveField("w", normal.width);
        state.SaveField("h", normal.height);
        states.push_back(std::move(state));
    }
    return states;
}

wxString zpCProfileSession::GetProfileDirectory() const
{
    if (m_profilePath.empty())
        return wxString();
    return wxFileName(m_profilePath).GetPathWithSep();
}

void zpCProfileSession::OnProfileFileChanged(wxFileSystemWatcherEvent& event)
{
    for (const wxString& file : m_profileFiles)
    {
        if (wxFileName(file).SameAs(event.GetPath()))
        {
            m_host.ShowProfileModified(true);
            return;
        }
    }
}

// The panels and components the loader makes.

zpCPanel* zpCProfileSession::CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                         const wxPoint& position, const wxSize& size, const wxString& name)
{
    auto* panel = new zpCPanel(m_host.GetDevice(), m_host.GetDeviceColor(),
                               wxString::Format(_("Panel #%d"), m_panelIndex + 1));
    panel->Create(parent, id, title, position, size, zpCPanel::GetFrameStyle(m_host.ShowPanelsInTaskbar()),
                  name);
    panel->SetIcons(GetIconBundle("tavrel2"));
    // Until the load lists it, the panel is the session's to destroy: a load that fails while it
    // builds the panel's elements never lists it.
    m_unlistedPanels.emplace_back(panel);
    if (static_cast<size_t>(m_panelIndex) < m_savedPanelStates.size())
    {
        LoadedPanelState& state = m_savedPanelStates[m_panelIndex];
        panel->RestoreToGeometry(state);
        if (state.shown)
            panel->Show();
        return panel;
    }
    panel->PlaceAsTheFileSays(position, size);
    return panel;
}

void zpCProfileSession::RegisterComponent(zpEComponentKind kind, wxWindow*, const wxString& label,
                                          uint32_t address, uint32_t bit, const wxString& extra)
{
    m_components.push_back({kind, label, address, bit, extra});
    GetComponentList()->AddComponent(kind, label, address, bit, extra);
}

zpCScriptDebugLog* zpCProfileSession::GetScriptDebugLog()
{
    // Hidden until the user shows it from the panel menu; destroyed with the host's window. Most
    // windows' logs are never looked at, and the frame's list and icons cost a good part of a
    // device window's start.
    if (!m_scriptLog)
        m_scriptLog = new zpCScriptDebugLog(m_host.GetPanelsParent(), m_logTitle, m_logEntries.get());
    return m_scriptLog;
}

void zpCProfileSession::AddLogMessage(const wxString& message) const
{
    if (m_scriptLog)
        m_scriptLog->AddMessage(message);
    else
        m_logEntries->Add(message);
}

zpCComponentList* zpCProfileSession::GetComponentList()
{
    if (!m_componentList)
        m_componentList =
            new zpCComponentList(m_host.GetPanelsParent(), m_host.GetDevice(), m_host.GetDeviceColor());
    return m_componentList;
}

std::vector<zpCPanel*> zpCProfileSession::GetPanels() const
{
    std::vector<zpCPanel*> panels;
    if (m_panels)
        for (const auto& entry : *m_panels)
            panels.push_back(entry->GetPanel());
    return panels;
}

wxToggleButton* zpCProfileSession::GetPanelToggle(size_t index) const
{
    return m_panels && index < m_panels->size() ? (*m_panels)[index]->GetButton() : nullptr;
}

void zpCProfileSession::ShowAllPanels(bool show)
{
    if (m_panels)
        for (const auto& entry : *m_panels)
            entry->ShowPanel(show);
}

zpCPanel* zpCProfileSession::FindPanel(const wxString& name) const
{
    if (m_panels)
        for (const auto& entry : *m_panels)
            if (entry->GetPanel()->GetName() == name)
                return entry->GetPanel();
    return nullptr;
}

void zpCProfileSession::ChangeColor(const wxColour& color)
{
    for (zpCPanel* panel : GetPanels())
        panel->ChangeColor(color);
    if (m_componentList)
        m_componentList->ChangeColor(color);
}

void zpCProfileSession::RestylePanels(bool showInTaskbar)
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

// The script elements of a profile, in file order.

void zpCProfileSession::LoadScriptCode(const wxString& name, const wxString& code)
{
    if (m_scriptEngine)
        m_scriptEngine->LoadScript(name.utf8_string(), code.utf8_string());
}

void zpCProfileSession::LoadScriptFile(const wxString& fileName)
{
    if (!m_scriptEngine)
        return;
    // The engine opens the file by the bytes of its name, which need not be UTF-8.
    const wxCharBuffer encoded = fileName.fn_str();
    m_scriptEngine->LoadScriptFile(encoded.data() ? std::string(encoded.data()) : fileName.utf8_string());
    if (m_fileWatcher)
        m_fileWatcher->Add(wxFileName::DirName(wxFileName(fileName).GetPathWithSep()), wxFSW_EVENT_MODIFY);
    m_profileFiles.push_back(fileName);
}

void zpCProfileSession::AddInitScript(const wxString& functionName)
{
    m_initScripts.push_back(functionName.utf8_string());
}

void zpCProfileSession::AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName)
{
    const bool subscribed =
        std::any_of(m_triggerScripts.begin(), m_triggerScripts.end(),
                    [endpoint](const TriggerScript& script) { return script.endpoint == endpoint; });
    if (!subscribed)
        zpCEventHandler::Subscribe(endpoint, TriggerOutEvent,
                                   [this](const Event& event) { OnTriggerScriptEvent(event); });
    m_triggerScripts.push_back({endpoint, bit, functionName.utf8_string()});
}

void zpCProfileSession::RunInitScripts()
{
    if (!m_scriptEngine)
        return;
    zpCTavrelMT::LockedDevice locked = m_host.GetDevice().Lock();
    zpCScriptEvent event;
    event.device = locked.get();
    const zpCLiveObjectScope live(&event);
    const ScriptValues args{MakeObjectPointerArgument(&event, "zpCScriptEvent *")};
    for (const std::string& function : m_initScripts)
    {
        try
        {
            ScriptValues results;
            m_scriptEngine->RunFunction(results, function, args);
        }
        catch (const std::exception& error)
        {
            LogErrorText(_("Profile was loaded, but its initialization script failed.\n\n") +
                         wxString::FromUTF8(error.what()));
            return;
        }
    }
}

void zpCProfileSession::OnTriggerScriptEvent(const zpCEventHandler::Event& fired)
{
    if (!m_scriptEngine)
        return;
    for (const TriggerScript& script : m_triggerScripts)
    {
        if (script.endpoint != fired.endpoint || !((fired.value >> (script.bit % 32)) & 1) ||
            !MayRunCallback(script.functionName))
            continue;
        zpCTriggerEvent event;
        event.device = fired.device;
        event.endpoint = script.endpoint;
        event.bit = script.bit;
        const zpCLiveObjectScope live(&event);
        try
        {
            ScriptValues results;
            m_scriptEngine->RunFunction(results, script.functionName,
                                        {MakeObjectPointerArgument(&event, "zpCTriggerEvent *")});
        }
        catch (const std::exception& error)
        {
            // The trigger fires again on every update cycle: one report per load, the rest in the
            // script debug log. A failure ends this event's delivery.
            const wxString message = wxString::FromUTF8(error.what());
            AddLogMessage(message);
            if (!m_triggerFailureReported)
            {
                m_triggerFailureReported = true;
                LogErrorText(_("An unexpected error has occurred: ") + message);
            }
            return;
        }
    }
}

// Failures and stopped scripts.

void zpCProfileSession::ReportCallbackFailure(const std::string& function, const std::string& error)
{
    // A display component's callback fails on every update cycle: one report per function and
    // load, every failure in the script debug log.
    const wxString message = wxString::FromUTF8(error);
    AddLogMessage(message);
    if (m_reportedCallbacks.insert(function).second)
        LogErrorText(_("An unexpected error has occurred: ") + message);
}

void zpCProfileSession::ReportActionCallbackFailure(const std::string&, const std::string& error)
{
    const wxString message = wxString::FromUTF8(error);
    AddLogMessage(message);
    LogErrorText(_("An unexpected error has occurred: ") + message);
}

bool zpCProfileSession::StopLongRunningScript(const std::string& script, uint64_t runningMilliseconds)
{
    // Every timer of the window may call into the engine (the update cycle runs the display
    // components' callbacks); the question's own event loop would run them.
    m_host.PauseTimers();
    zpCMessageBox question(
        m_host.GetPanelsParent(),
        wxString::Format(_("The script \"%s\" has been running for %llu seconds, and Tavrel does not respond "
                           "while it runs.\n\nStop the script, or let it run on?"),
                         wxString::FromUTF8(script),
                         static_cast<unsigned long long>(runningMilliseconds / 1000)),
        "Tavrel Script", wxYES_NO | wxICON_QUESTION);
    question.SetYesNoLabels(_("&Stop the script"), _("&Let it run"));
    const bool stop = question.ShowModal() == wxID_YES;
    m_host.ResumeTimers();
    if (stop && m_stoppedScripts.insert(script).second)
    {
        // A component's callback or a trigger script would come back at the next update and
        // hold the window again before the user could reach it.
        AddLogMessage(wxString::Format(
            _("The script \"%s\" was stopped by the user; it is not run again until its profile is "
              "loaded again."),
            wxString::FromUTF8(script)));
    }
    return stop;
}

bool zpCProfileSession::MayRunCallback(const std::string& function) const
{
    return m_stoppedScripts.count(function) == 0;
}

// What scripts reach through `zpUI`.

zpCPanel* zpCProfileSession::FindScriptPanel(const std::string& name) const
{
    return FindPanel(wxString(name.data(), wxConvLibc, name.size()));
}

void zpCProfileSession::ScriptDebugLog(const std::string& text) const
{
    AddLogMessage(wxString::FromUTF8(text));
}

void zpCProfileSession::ScriptClearDebugLog() const
{
    m_logEntries->Clear();
}

int zpCProfileSession::ShowScriptMessageBox(const std::string& message, int style)
{
    zpCMessageBox dialog(m_host.GetPanelsParent(), wxString::FromUTF8(message), "Tavrel Script", style);
    return MessageBoxResult(dialog.ShowModal());
}

bool zpCProfileSession::IsSystemAppearenceDark() const
{
    return m_host.IsSystemAppearenceDark();
}

// Sounds.

wxString zpCProfileSession::FindSoundFileIn(const wxString& dataDirectory, const wxString& name)
{
    wxFileName file(name);
    if (file.IsAbsolute())
        return name;
    // A name's folders lie below the program's folder and hold the Sounds folder of their own:
    // alarms/siren.wav is alarms/Sounds/siren.wav. A name that climbs out of the program's folder
    // is not looked for, so that no sound is taken from a folder outside those searched.
    wxFileName folder = wxFileName::DirName(dataDirectory);
    folder.MakeAbsolute();
    size_t depth = 0;
    for (const wxString& part : file.GetDirs())
    {
        if (part == "..")
        {
            if (depth == 0)
                return wxString();
            --depth;
            folder.RemoveLastDir();
        }
        else if (part != ".")
        {
            ++depth;
            folder.AppendDir(part);
        }
    }
    // The name's own Sounds first; an installation keeps its sounds one folder up, beside the
    // folder of the program, so that folder is looked in whenever the file is not in the first.
    std::vector<wxFileName> folders{folder};
    if (folder.GetDirCount() >= 2)
    {
        folder.RemoveLastDir();
        folders.push_back(folder);
    }
    for (wxFileName sounds : folders)
    {
        sounds.AppendDir("Sounds");
        sounds.SetFullName(file.GetFullName());
        if (sounds.FileExists())
            return sounds.GetFullPath();
    }
    return wxString();
}

wxString zpCProfileSession::FindSoundFile(const wxString& name) const
{
    return FindSoundFileIn(GetProgramDirectory(), name);
}

void zpCProfileSession::ScriptPlaySound(const std::string& text) const
{
    const wxString name = wxString::FromUTF8(text);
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
