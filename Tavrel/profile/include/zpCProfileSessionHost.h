#pragma once
// What a profile session needs of the window it works for: the device and its colour, the window
// its panels and questions belong to, the status line, the appearance, the preference that styles
// the panels' frames, the timers that must wait while the long-script question is open, the
// place of the panels' toggles and the mark of a changed profile. The device window implements it,
// so the session needs nothing of the program's shell above it.

#include "zpCTavrelMT.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <vector>

class wxToggleButton;
class wxWindow;

class zpCProfileSessionHost
{
public:
    virtual ~zpCProfileSessionHost() = default;

    // The device of the window; it may hold none.
    virtual const zpCTavrelMT& GetDevice() const = 0;
    virtual const wxColour& GetDeviceColor() const = 0;
    // The parent of the panels, the component list and the script debug log, and of the boxes the
    // session shows; the toggles' buttons are its children too.
    virtual wxWindow* GetPanelsParent() = 0;
    virtual void SetStatusText(const wxString& text) = 0;
    virtual bool IsSystemAppearenceDark() const = 0;
    // Whether the panels' frames show in the task bar (a preference of the program).
    virtual bool ShowPanelsInTaskbar() const = 0;

    // Every timer of the window that may call into the script engine stops, and starts again as
    // it was; the question's own event loop would otherwise run them while a script is held.
    virtual void PauseTimers() = 0;
    virtual void ResumeTimers() = 0;

    // The panels' toggles, in the panels' order: all of a load once it has made them, none once
    // the profile went. The buttons are the session's (children of GetPanelsParent, made hidden);
    // where they stand and when they show is the window's.
    virtual void ShowPanelToggles(const std::vector<wxToggleButton*>& toggles) = 0;
    // A file of the loaded profile changed on disk since it was loaded.
    virtual void ShowProfileModified(bool modified) = 0;
};
