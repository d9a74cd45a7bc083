/*
 * Loads a profile file into panels and keeps what the loader reports, so tests can read it back.
 * LoadProfile hands this object to the resource loader, whose work comes back through the profile
 * host overrides that create panels and collect components and scripts. The panel index is shared:
 * the loading loop advances it and CreatePanel numbers the panel from it. Unloading empties the
 * records, so they describe the current load only.
 */
#include "PanelTestHost.h"

#include "AppPaths.h"
#include "ProgramImages.h"
#include "zpCMessageBox.h"
#include "zpCPanel.h"
#include "zpCTavrel.h"

#include <wx/filename.h>

#include <algorithm>

PanelTestHost::PanelTestHost(wxWindow* parent, zpCTavrelMT device)
    : m_parent(parent), m_device(std::move(device))
{
}

PanelTestHost::~PanelTestHost()
{
    // A derived host's members are already gone here, so its engine must not need them when it is
    // reset.
    UnloadProfile();
}

bool PanelTestHost::LoadProfile(const wxString& fileName)
{
    // Copied because ReloadProfile passes m_profilePath itself, which UnloadProfile clears.
    const wxString file = fileName;
    UnloadProfile();
    m_profilePath = file;
    m_resource = zpXmlResource::Create(this, m_profilePath);
    if (!m_resource)
        return false;
    // The engine must exist before the scripts load: LoadScriptCode and LoadScriptFile drop their
    // input without one.
    if (m_device.HasDevice())
        m_scriptEngine = CreateScriptEngine(m_device.Lock().get());
    m_resource->LoadProfileScripts(wxFileName(m_profilePath).GetPathWithSep());
    m_resource->RegisterComponentHandlers();
    // Stops at the first number without a panel: a file with panel1 and panel3 gives one panel.
    for (m_panelIndex = 0; m_panelIndex < ZP_MAX_PANELS; ++m_panelIndex)
    {
        auto* panel = dynamic_cast<zpCPanel*>(
            m_resource->LoadProfilePanel(m_parent, wxString::Format("panel%d", m_panelIndex + 1)));
        if (!panel)
            break;
        panel->RegisterControlsForScripts();
        m_panels.push_back(panel);
    }
    // A file without panels still counts as loaded, but runs no init scripts.
    if (m_panels.empty())
        return true;
    m_panels.front()->Show();
    RunInitScripts();
    return true;
}

void PanelTestHost::UnloadProfile()
{
    m_components.clear();
    m_initScripts.clear();
    m_triggerScripts.clear();
    m_callbackFailures.clear();
    m_stoppedCallbacks.clear();
    // No update reaches a component from here on.
    if (m_device.HasDevice())
        m_device.Lock()->RemoveAllEventHandlers();
    m_scriptEngine.reset();
    m_profilePath.clear();
    m_resource.reset();
    for (zpCPanel* panel : m_panels)
        panel->Destroy();
    m_panels.clear();
}

void PanelTestHost::ReloadProfile()
{
    if (IsProfileLoaded())
        LoadProfile(m_profilePath);
}

zpCPanel* PanelTestHost::FindPanel(const wxString& name) const
{
    for (zpCPanel* panel : m_panels)
        if (panel->GetName() == name)
            return panel;
    return nullptr;
}

std::unique_ptr<zpCScriptEngine> PanelTestHost::CreateScriptEngine(zpCTavrel*)
{
    return nullptr;
}

zpCPanel* PanelTestHost::CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, const wxString& name)
{
    auto* panel = new zpCPanel(m_device, DeviceColor(), wxString::Format("Panel #%d", m_panelIndex + 1));
    panel->Create(parent, id, title, position, size, zpCPanel::GetFrameStyle(false), name);
    panel->SetIcons(GetIconBundle("tavrel2"));
    panel->PlaceAsTheFileSays(position, size);
    return panel;
}

void PanelTestHost::RegisterComponent(zpEComponentKind kind, wxWindow*, const wxString& label,
                                      uint32_t address, uint32_t bit, const wxString& extra)
{
    m_components.push_back({kind, label, address, bit, extra});
}

void PanelTestHost::LoadScriptCode(const wxString& name, const wxString& code)
{
    if (m_scriptEngine)
        m_scriptEngine->LoadScript(name.utf8_string(), code.utf8_string());
}

void PanelTestHost::LoadScriptFile(const wxString& fileName)
{
    if (!m_scriptEngine)
        return;
    const wxCharBuffer encoded = fileName.fn_str();
    // Falls back to UTF-8 when the name has no form in the file system encoding.
    m_scriptEngine->LoadScriptFile(encoded.data() ? std::string(encoded.data()) : fileName.utf8_string());
}

void PanelTestHost::AddInitScript(const wxString& functionName)
{
    m_initScripts.push_back(functionName.utf8_string());
}

void PanelTestHost::AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName)
{
    m_triggerScripts.push_back({endpoint, bit, functionName.utf8_string()});
}

wxString PanelTestHost::FindSoundFile(const wxString& name) const
{
    // An absolute name is returned without a check that it exists; a relative one is looked up in
    // the program directory's Sounds folder and gives an empty string when missing.
    if (wxFileName(name).IsAbsolute())
        return name;
    wxFileName file(name);
    file.MakeAbsolute(wxFileName::DirName(GetProgramDirectory()).GetPath() + "/Sounds");
    return file.FileExists() ? file.GetFullPath() : wxString();
}

// The search includes the ": " so that a failure of "onTick" is not taken for one of "on".
// Failures from ReportActionCallbackFailure share the list and also silence later log lines here.
void PanelTestHost::ReportCallbackFailure(const std::string& function, const std::string& error)
{
    // Logged once per function and load, as the device window reports it.
    const bool first =
        std::none_of(m_callbackFailures.begin(), m_callbackFailures.end(),
                     [&](const std::string& failure) { return failure.rfind(function + ": ", 0) == 0; });
    // Added after the search, or the entry would find itself and never be logged.
    m_callbackFailures.push_back(function + ": " + error);
    if (first)
        LogErrorText("An unexpected error has occurred: " + wxString::FromUTF8(error));
}

void PanelTestHost::ReportActionCallbackFailure(const std::string& function, const std::string& error)
{
    // Logged every time, as the device window reports a failure the user started.
    m_callbackFailures.push_back(function + ": " + error);
    LogErrorText("An unexpected error has occurred: " + wxString::FromUTF8(error));
}

bool PanelTestHost::MayRunCallback(const std::string& function) const
{
    // The set is emptied on unload, so a reload lets a stopped callback run again.
    return m_stoppedCallbacks.count(function) == 0;
}
