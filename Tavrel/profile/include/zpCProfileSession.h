#pragma once
// The loaded profile (panel file) of a device window and all that lives as long as it: the panels
// with their toggles and saved states, the components they registered, the script engine with the
// profile's script elements, init and trigger scripts, the failures reported and the scripts the
// user stopped, the watcher that marks a changed profile, the sounds and the script debug log. It
// serves the loader (zpCProfileHost), the scripts' `zpUI` (zpCScriptHost) and the engine's
// long-script question, and reaches its window only through zpCProfileSessionHost.

#include "LoadedPanelState.h"
#include "zpCEventHandler.h"
#include "zpCProfileHost.h"
#include "zpCScriptHost.h"
#include "zpCScriptStopQuestion.h"
#include "zpEComponentKind.h"
#include "zpLiveObjects.h"

#include <wx/event.h>
#include <wx/object.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class wxFileSystemWatcherBase;
class wxFileSystemWatcherEvent;
class wxToggleButton;
class zpCComponentList;
class zpCPanel;
class zpCProfileSessionHost;
class zpCLogListModel;
class zpCScriptDebugLog;
class zpCScriptEngine;
class zpCTavrel;
class zpCTogglePanel;
class zpXmlResource;

class zpCProfileSession : public zpCProfileHost,
                          public zpCScriptHost,
                          public zpCScriptStopQuestion,
                          private zpCEventHandler
{
public:
    // The debug log is titled after `logTitle` (the device's serial number); its frame is made,
    // hidden, when it is first wanted.
    zpCProfileSession(zpCProfileSessionHost& host, const wxString& logTitle);
    ~zpCProfileSession() override;
    zpCProfileSession(const zpCProfileSession&) = delete;
    zpCProfileSession& operator=(const zpCProfileSession&) = delete;

    // Loading, unloading and reloading; a reload keeps each panel's place and visibility.
    bool LoadProfile(const wxString& fileName);
    void UnloadProfile();
    void ReloadProfile();
    bool IsProfileLoaded() const { return m_panels.has_value(); }
    const wxString& GetProfilePath() const { return m_profilePath; }
    // The panel file and the script files it loaded, each watched for changes.
    const std::vector<wxString>& GetProfileFiles() const { return m_profileFiles; }
    // The profile's folder with a trailing separator; empty without a profile.
    wxString GetProfileDirectory() const;

    // The panels of the loaded profile, in order, and their toggles.
    std::vector<zpCPanel*> GetPanels() const;
    wxToggleButton* GetPanelToggle(size_t index) const;
    void ShowAllPanels(bool show);
    // The first panel of that window name; none without a profile.
    zpCPanel* FindPanel(const wxString& name) const;
    // The device's colour changed: every frame of the device shows it.
    void ChangeColor(const wxColour& color);
    // The panels' frames take the style of the task-bar preference.
    void RestylePanels(bool showInTaskbar);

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

    struct TriggerScript
    {
        uint8_t endpoint;
        uint8_t bit;
        std::string functionName; // UTF-8
    };
    const std::vector<std::string>& GetInitScripts() const { return m_initScripts; }
    const std::vector<TriggerScript>& GetTriggerScripts() const { return m_triggerScripts; }
    // The frame of the script debug log, made hidden on first use with the entries written so far.
    zpCScriptDebugLog* GetScriptDebugLog();
    bool HasScriptDebugLog() const { return m_scriptLog != nullptr; }

    // Sounds: a relative name is looked up in "Sounds" beside the program, then in the "Sounds"
    // of the folder above it.
    wxString FindSoundFile(const wxString& name) const override;
    // The same lookup with the program's data folder given.
    static wxString FindSoundFileIn(const wxString& dataDirectory, const wxString& name);

    // What the loader asks (zpCProfileHost). Without a script engine (no device) script code and
    // files are ignored, the lists are still kept.
    zpCScriptEngine* GetScriptEngine() const override { return m_scriptEngine.get(); }
    zpCPanel* CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                          const wxSize& size, const wxString& name) override;
    void RegisterComponent(zpEComponentKind kind, wxWindow* component, const wxString& label,
                           uint32_t address, uint32_t bit, const wxString& extra) override;
    void LoadScriptCode(const wxString& name, const wxString& code) override;
    void LoadScriptFile(const wxString& fileName) override;
    void AddInitScript(const wxString& functionName) override;
    void AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName) override;
    // A failing display component's callback: each failure goes to the script debug log, and the
    // first of each function since the profile was loaded is logged as an error as well.
    void ReportCallbackFailure(const std::string& function, const std::string& error) override;
    // A failing callback the user started: in the script debug log and logged as an error, each
    // time.
    void ReportActionCallbackFailure(const std::string& function, const std::string& error) override;
    // False for a script the user stopped, until a profile is loaded again.
    bool MayRunCallback(const std::string& function) const override;

    // What scripts reach through `zpUI` (zpCScriptHost).
    zpCPanel* FindScriptPanel(const std::string& name) const override;
    void ScriptDebugLog(const std::string& text) const override;
    void ScriptClearDebugLog() const override;
    // The modal box "Tavrel Script".
    int ShowScriptMessageBox(const std::string& message, int style) override;
    // Empty name: the bell. Throws std::runtime_error "Failed to play the sound "<name>"."
    void ScriptPlaySound(const std::string& name) const override;
    bool IsSystemAppearenceDark() const override;
    std::string GetScriptProfileDirectory() const override { return GetProfileDirectory().utf8_string(); }

    // Asks the user whether to stop a script that keeps the window busy; the window's timers wait
    // meanwhile, so no update cycle calls into the engine. A script stopped is not run again until
    // a profile is loaded again.
    bool StopLongRunningScript(const std::string& script, uint64_t runningMilliseconds) override;

private:
    std::unique_ptr<zpCScriptEngine> CreateScriptEngine(zpCTavrel* device);
    void WatchProfileFiles();
    void AddPanelToggle(zpCPanel* panel);
    void DestroyUnlistedPanels();
    static std::vector<LoadedPanelState>
    SavePanelStates(const std::vector<std::unique_ptr<zpCTogglePanel>>& panels);
    // Calls each init script with the device's event under the device lock; the first failure
    // skips the rest and is logged as an error.
    void RunInitScripts();
    // Served by the device's update for every trigger endpoint with a script.
    void OnTriggerScriptEvent(const zpCEventHandler::Event& event);
    void OnProfileFileChanged(wxFileSystemWatcherEvent& event);
    // Into the script debug log, whether its frame was made or not.
    void AddLogMessage(const wxString& message) const;

    zpCProfileSessionHost& m_host;
    wxString m_profilePath;
    std::vector<wxString> m_profileFiles;
    // The watcher's events come to a handler of the session's own.
    wxEvtHandler m_watcherEvents;
    std::unique_ptr<wxFileSystemWatcherBase> m_fileWatcher;
    std::unique_ptr<zpXmlResource> m_resource;
    std::unique_ptr<zpCScriptEngine> m_scriptEngine;
    // Absent (not just empty) until a resource was made and its scripts processed.
    std::optional<std::vector<std::unique_ptr<zpCTogglePanel>>> m_panels;
    int m_panelIndex = 0;
    // Panels made by the load that no toggle owns yet; destroyed with the profile.
    std::vector<wxWeakRef<zpCPanel>> m_unlistedPanels;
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
    // The script debug log's entries, and its frame (a child frame of the host's window) once made.
    wxObjectDataPtr<zpCLogListModel> m_logEntries;
    wxString m_logTitle;
    zpCScriptDebugLog* m_scriptLog = nullptr;
    zpCComponentList* m_componentList = nullptr; // a child frame, destroyed with the session
    // Scripts hold the session as `zpUI`; they cannot reach it once it is gone.
    zpCLiveObjectScope m_scriptRegistration{static_cast<const zpCScriptHost*>(this)};
};
