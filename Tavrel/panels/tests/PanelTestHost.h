#pragma once
// What the device window is to a loaded panel file, for the tests of the panels: it loads the
// file with the panels' own loader (zpXmlResource and its handler sets) into panels under a
// window of the test, in the order the device window keeps, records the components the handlers
// register and the script elements they meet, and unloads it again, on a device or without one.
// It makes no script engine; the scripting floor's test host makes the panel module's.

#include "zpCProfileHost.h"
#include "zpCScriptEngine.h"
#include "zpCTavrelMT.h"
#include "zpXmlResource.h"

#include <wx/colour.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class zpCPanel;
class zpCTavrel;

class PanelTestHost : public zpCProfileHost
{
public:
    struct RegisteredComponent
    {
        zpEComponentKind kind;
        wxString label;
        uint32_t address;
        uint32_t bit;
        wxString extra;
    };
    struct TriggerScript
    {
        uint8_t endpoint;
        uint8_t bit;
        std::string functionName;
    };

    // The panels are made under `parent`; the device may be none.
    PanelTestHost(wxWindow* parent, zpCTavrelMT device);
    ~PanelTestHost() override;
    PanelTestHost(const PanelTestHost&) = delete;
    PanelTestHost& operator=(const PanelTestHost&) = delete;

    // Unloads what was loaded, then loads the file: false when the loader refuses it. The first
    // panel is shown, the others stay as the file has them.
    bool LoadProfile(const wxString& fileName);
    void UnloadProfile();
    // Loads the loaded file again.
    void ReloadProfile();

    bool IsProfileLoaded() const { return m_resource != nullptr; }
    // Whether the loader reported an error while it made the panels.
    bool HadErrors() const { return m_resource && m_resource->HadErrors(); }
    const wxString& GetProfilePath() const { return m_profilePath; }
    std::vector<zpCPanel*> GetPanels() const { return m_panels; }
    zpCPanel* FindPanel(const wxString& name) const;
    const zpCTavrelMT& GetDevice() const { return m_device; }
    // The colour the panels show: the first one a device window takes.
    static wxColour DeviceColor() { return wxColour(255, 0, 0); }

    const std::vector<RegisteredComponent>& GetRegisteredComponents() const { return m_components; }
    const std::vector<std::string>& GetInitScripts() const { return m_initScripts; }
    const std::vector<TriggerScript>& GetTriggerScripts() const { return m_triggerScripts; }
    // The failures the component callbacks reported, as "<function>: <error>".
    const std::vector<std::string>& GetCallbackFailures() const { return m_callbackFailures; }
    // A callback the user stopped runs no more.
    void StopCallback(const std::string& function) { m_stoppedCallbacks.insert(function); }

    // The profile host.
    zpCScriptEngine* GetScriptEngine() const override { return m_scriptEngine.get(); }
    zpCPanel* CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                          const wxSize& size, const wxString& name) override;
    void RegisterComponent(zpEComponentKind kind, wxWindow* component, const wxString& label,
                           uint32_t address, uint32_t bit, const wxString& extra) override;
    void LoadScriptCode(const wxString& name, const wxString& code) override;
    void LoadScriptFile(const wxString& fileName) override;
    void AddInitScript(const wxString& functionName) override;
    void AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName) override;
    wxString FindSoundFile(const wxString& name) const override;
    void ReportCallbackFailure(const std::string& function, const std::string& error) override;
    void ReportActionCallbackFailure(const std::string& function, const std::string& error) override;
    bool MayRunCallback(const std::string& function) const override;

protected:
    // The engine of a load on a device, made before any script element of the file; none here.
    virtual std::unique_ptr<zpCScriptEngine> CreateScriptEngine(zpCTavrel* device);
    // Runs once the panels are made, as the device window runs the file's init scripts.
    virtual void RunInitScripts() {}

private:
    wxWindow* m_parent;
    zpCTavrelMT m_device;
    wxString m_profilePath;
    std::unique_ptr<zpXmlResource> m_resource;
    std::unique_ptr<zpCScriptEngine> m_scriptEngine;
    std::vector<zpCPanel*> m_panels;
    int m_panelIndex = 0;
    std::vector<RegisteredComponent> m_components;
    std::vector<std::string> m_initScripts;
    std::vector<TriggerScript> m_triggerScripts;
    std::vector<std::string> m_callbackFailures;
    std::set<std::string> m_stoppedCallbacks;
};
