/*
 * Takes the tooltip off the window under the pointer while a modal dialog is up and gives it back
 * when that dialog ends. Records form a stack, so nested dialogs are matched innermost first.
 */
#include "TooltipModalHook.h"

#include <wx/dialog.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

int TooltipModalHook::Enter(wxDialog* dialog)
{
    wxPoint at;
    wxWindow* under = wxFindWindowAtPointer(at);
    Paused paused{dialog, under, wxString()};
    if (under && under->GetToolTip() && under != dialog)
    {
        paused.tooltip = under->GetToolTipText();
        under->UnsetToolTip();
    }
    // Pushed even when no tooltip was taken, so that Exit finds a record for this dialog.
    m_paused.push_back(paused);
    return wxID_NONE;
}

void TooltipModalHook::Exit(wxDialog* dialog)
{
    if (m_paused.empty() || m_paused.back().dialog != dialog)
        return;
    const Paused paused = m_paused.back();
    m_paused.pop_back();
    // A tooltip that its window was given meanwhile stays.
    if (paused.window && !paused.tooltip.empty() && !paused.window->GetToolTip())
        paused.window->SetToolTip(paused.tooltip);
}
