#pragma once
// A control's tooltip is the toolkit's own window, which stays where it was drawn while a modal
// dialog is up: the tooltip of a button whose click opens a dialog or message box shows over it,
// since the pointer still rests on the button. While a modal dialog runs, the window under the
// pointer has no tooltip; it gets it back when the dialog closes.

#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <vector>

class TooltipModalHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    struct Paused
    {
        wxDialog* dialog;
        wxWeakRef<wxWindow> window;
        wxString tooltip;
    };
    std::vector<Paused> m_paused;
};
