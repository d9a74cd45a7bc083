#pragma once
// What the window that loads a panel file offers its loader and element handlers: the panels it
// makes, the components they register, the profile's scripts and the engine that runs them, and
// the lookup of sound files, and where their script callbacks report failures. The device window's
// profile session implements it, so the panels need nothing of the floors above them.

#include "zpCScriptFailureReport.h"
#include "zpEComponentKind.h"

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>

class zpCPanel;
class zpCScriptEngine;

class zpCProfileHost : public zpCScriptFailureReport
{
public:
    virtual ~zpCProfileHost() = default;

    // The engine of the profile's scripts; null without a device.
    virtual zpCScriptEngine* GetScriptEngine() const = 0;
    // Called by the loader for every panel element.
    virtual zpCPanel* CreatePanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                  const wxPoint& position, const wxSize& size, const wxString& name) = 0;
    // Called by the element handlers for every component they build.
    virtual void RegisterComponent(zpEComponentKind kind, wxWindow* component, const wxString& label,
                                   uint32_t address, uint32_t bit, const wxString& extra) = 0;
    // The script elements of a profile, in file order.
    virtual void LoadScriptCode(const wxString& name, const wxString& code) = 0;
    virtual void LoadScriptFile(const wxString& fileName) = 0;
    virtual void AddInitScript(const wxString& functionName) = 0;
    virtual void AddTriggerScript(uint8_t endpoint, uint8_t bit, const wxString& functionName) = 0;
    // The full path of a sound file a trigger sound names; empty when there is none.
    virtual wxString FindSoundFile(const wxString& name) const = 0;
};
