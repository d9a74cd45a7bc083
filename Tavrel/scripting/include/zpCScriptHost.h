#pragma once
// What the window that runs a panel file's scripts offers them: its panels, the script debug log,
// message boxes, sounds, the appearance and the profile's folder. The device window's profile
// session implements it; the panel module's `DeviceWindow` class (the global `zpUI`) calls it. Texts are
// UTF-8.

#include <wx/defs.h>

#include <string>

class zpCPanel;

class zpCScriptHost
{
public:
    virtual ~zpCScriptHost() = default;

    // The loaded panel whose window name is the name (its bytes read in the system's encoding),
    // or null.
    virtual zpCPanel* FindScriptPanel(const std::string& name) const = 0;
    // Appends one time-stamped entry to the script debug log (shown or not).
    virtual void ScriptDebugLog(const std::string& text) const = 0;
    virtual void ScriptClearDebugLog() const = 0;
    // A modal message box; the result is 2 (Yes), 4 (OK), 8 (No) or 16 (Cancel or anything else).
    virtual int ShowScriptMessageBox(const std::string& message, int style) = 0;
    // The result a script sees of a message box that closed with the dialog result.
    static int MessageBoxResult(int dialogResult)
    {
        switch (dialogResult)
        {
        case wxID_YES:
            return 2;
        case wxID_OK:
            return 4;
        case wxID_NO:
            return 8;
        default:
            return 16;
        }
    }
    // An empty name rings the bell; throws std::runtime_error when the sound cannot be played.
    virtual void ScriptPlaySound(const std::string& name) const = 0;
    virtual bool IsSystemAppearenceDark() const = 0;
    // The folder of the loaded panel file with a trailing separator; empty without one.
    virtual std::string GetScriptProfileDirectory() const = 0;
};
