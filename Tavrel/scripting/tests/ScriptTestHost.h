#pragma once
// The panel tests' profile host with the panel module's engine (zpCLuaUIScriptEngine), made for
// each load on a device as the device window makes it, serving the module's `zpUI` as the device
// window does (panels by name, the profile's folder, the appearance) and recording what the
// scripts send to the window (debug-log lines, sounds); its message boxes are shown as the
// device window shows them. The init scripts run once the panels are made.

#include "PanelTestHost.h"
#include "zpCScriptHost.h"

#include <memory>
#include <string>
#include <vector>

class ScriptTestHost : public PanelTestHost, public zpCScriptHost
{
public:
    using PanelTestHost::PanelTestHost;

    zpCPanel* FindScriptPanel(const std::string& name) const override;
    void ScriptDebugLog(const std::string& text) const override { debugLog.push_back(text); }
    void ScriptClearDebugLog() const override { debugLog.clear(); }
    // Shown as the device window shows it, answered by the test's dialog answers.
    int ShowScriptMessageBox(const std::string& message, int style) override;
    void ScriptPlaySound(const std::string& name) const override { playedSounds.push_back(name); }
    bool IsSystemAppearenceDark() const override;
    std::string GetScriptProfileDirectory() const override;

    mutable std::vector<std::string> debugLog;
    mutable std::vector<std::string> playedSounds;

protected:
    std::unique_ptr<zpCScriptEngine> CreateScriptEngine(zpCTavrel* device) override;
    void RunInitScripts() override;
};
