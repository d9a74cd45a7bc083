// The device window's side of its profile session: the ways a user loads a profile, the row of
// the panels' toggle buttons with the reload button and the mark of a changed profile, and the
// colour button's panel menu.

#include "zpCDeviceWindow.h"

#include "ColorButton.h"
#include "ColorizedBundleImpl.h"
#include "ProgramImages.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "zpCComponentList.h"
#include "zpCConfigStore.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"
#include "zpCScriptDebugLog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/tglbtn.h>
#include <wx/weakref.h>
#include <wx/wrapsizer.h>

namespace
{
// Accepts one profile dropped on the profile button.
class zpXTRDropTarget : public wxFileDropTarget
{
public:
    explicit zpXTRDropTarget(zpCDeviceWindow* window) : m_window(window) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        return m_window->LoadDroppedProfile(files);
    }

private:
    zpCDeviceWindow* m_window;
};

struct PanelColor
{
    const char* label;
    unsigned char red, green, blue;
};
// By menu id, from zpCDeviceWindow::MenuFirstColor.
const PanelColor PANEL_COLORS[] = {
    {wxTRANSLATE("Blue"), 0, 0, 255},     {wxTRANSLATE("Green"), 0, 255, 0},
    {wxTRANSLATE("Orange"), 255, 165, 0}, {wxTRANSLATE("Purple"), 128, 0, 128},
    {wxTRANSLATE("Red"), 255, 0, 0},      {wxTRANSLATE("Yellow"), 255, 255, 0},
};

wxSizerFlags RowFlags()
{
    // Hidden controls keep their place, so the row does not jump as they come and go.
    return wxSizerFlags().Centre().Border(wxALL).ReserveSpaceEvenIfHidden();
}
} // namespace

void zpCDeviceWindow::BindProfileHandlers()
{
    m_loadButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnLoadProfile, this);
    m_loadButton->SetDropTarget(new zpXTRDropTarget(this));
    m_reloadButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnReloadButton, this);
    // Sent by the panels' Ctrl+R and F5; it travels up from the panel.
    Bind(wxEVT_MENU, &zpCDeviceWindow::OnRefreshCommand, this, wxID_REFRESH);
}

// The panels' row: the colour button, the session's toggles (wrapping within the window's width),
// the mark of a changed profile and the reload button.

void zpCDeviceWindow::ShowPanelToggles(const std::vector<wxToggleButton*>& toggles)
{
    ClearPanelsRow();
    if (toggles.empty())
        return;
    auto* group = new wxBoxSizer(wxHORIZONTAL);
    m_panelsRow->Add(group, wxSizerFlags(1).Expand());
    if (!m_profileModifiedIcon->GetBitmap().IsOk())
        m_profileModifiedIcon->SetBitmap(wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_BUTTON));
    m_panelsRow->Add(m_profileModifiedIcon, RowFlags());
    m_reloadButton->SetToolTip(_("Reload the current profile."));
    m_panelsRow->Add(m_reloadButton, RowFlags());

    ColorButton* colorButton = GetColorButton();
    // Made at the first load, after the load's toggles: Tab still meets it before them, as the
    // eye does.
    colorButton->MoveBeforeInTabOrder(toggles.front());
    colorButton->Hide();
    group->Add(colorButton, RowFlags());
    m_toggleSizer = new wxWrapSizer(wxHORIZONTAL);
    group->Add(m_toggleSizer, wxSizerFlags(1).Centre());
    if (m_deviceColor.IsOk())
        UpdateColorButton(m_deviceColor);
    for (wxToggleButton* toggle : toggles)
        m_toggleSizer->Add(toggle, RowFlags());

    // Laid out with the controls hidden, which keep their places, so that they appear in them.
    LayoutAndFit();
    Layout();
    colorButton->Show();
    for (wxToggleButton* toggle : toggles)
        toggle->Show();
    m_reloadButton->Show();
}

void zpCDeviceWindow::ClearPanelsRow()
{
    m_reloadButton->Hide();
    if (!m_toggleSizer)
        return;
    if (m_colorButton)
        m_colorButton->Hide();
    // The colour button, the icon and the reload button survive; the sizers between go.
    m_panelsRow->Clear(false);
    m_toggleSizer = nullptr;
}

void zpCDeviceWindow::ShowProfileModified(bool modified)
{
    m_profileModifiedIcon->Show(modified);
    if (modified)
        Layout();
}

bool zpCDeviceWindow::ShowPanelsInTaskbar() const
{
    return wxGetApp().GetPreferences().ShowPanelsInTaskbar;
}

// The ways a user starts a load.

void zpCDeviceWindow::OnLoadProfile(wxCommandEvent&)
{
    const wxString directory = wxConfigBase::Get()->Read("MainWindow/LastProfilePath", wxString());
    wxFileDialog dialog(this, _("Select a Tavrel profile..."), directory, wxString(),
                        _("Tavrel XML files (*.xtr)|*.xtr|All files (*.*)|*.*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_CANCEL)
        return;
    if (ShouldDiscardDialogInput())
        return;
    LoadChosenProfile(dialog.GetPath());
}

void zpCDeviceWindow::LoadChosenProfile(const wxString& path)
{
    {
        zpCConfigStore::Batch batch;
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("MainWindow/LastProfilePath", wxFileName(path).GetPath());
        config->Write("MainWindow/LastProfile", path);
    }
    m_session->LoadProfile(path);
}

bool zpCDeviceWindow::LoadDroppedProfile(const wxArrayString& files)
{
    if (files.size() != 1)
        return false;
    // The drop is finished by the toolkit's own code, which must not see an exception.
    try
    {
        return m_session->LoadProfile(files[0]);
    }
    catch (...)
    {
        wxLogError(_("An unexpected error has occurred: %s"), GetCurrentExceptionMessage());
        return false;
    }
}

void zpCDeviceWindow::OnReloadButton(wxCommandEvent&)
{
    m_session->ReloadProfile();
}

void zpCDeviceWindow::OnRefreshCommand(wxCommandEvent&)
{
    // The key was pressed in a panel that the reload destroys: reload once its handler is over,
    // and not at all when the window went in between.
    wxWeakRef<zpCDeviceWindow> self(this);
    wxTheApp->CallAfter(
        [self]
        {
            if (self)
                self->GetProfileSession().ReloadProfile();
        });
}

// The panel menu of the colour button.

std::unique_ptr<wxMenu> zpCDeviceWindow::CreatePanelMenu()
{
    auto menu = std::make_unique<wxMenu>();
    menu->Append(MenuBringShownToTop, _("&Bring shown to top"));
    menu->Append(MenuShowAll, _("&Show all"));
    menu->Append(MenuHideAll, _("&Hide all"));
    menu->Append(MenuUnloadProfile, _("&Unload profile"));
    menu->AppendSeparator();
    const bool componentsShown = m_session->HasComponentList() && m_session->GetComponentList()->IsShown();
    menu->Append(MenuToggleComponents, componentsShown ? _("Hide &components") : _("Show &components"));
    menu->AppendSeparator();
    const bool logShown = m_session->HasScriptDebugLog() && m_session->GetScriptDebugLog()->IsShown();
    menu->Append(MenuToggleScriptLog, logShown ? _("Hide script &debug log") : _("Show script &debug log"));
    menu->AppendSeparator();
    auto* colors = new wxMenu;
    for (int i = 0; i <= MenuLastColor - MenuFirstColor; ++i)
    {
        const PanelColor& color = PANEL_COLORS[i];
        auto* item = new wxMenuItem(colors, MenuFirstColor + i, wxGetTranslation(color.label));
        item->SetBitmap(
            ColorizeBundle(GetImageBundle("sphere_small"), wxColour(color.red, color.green, color.blue)));
        colors->Append(item);
    }
    colors->Append(MenuAnotherColor, _("&Another one..."));
    menu->AppendSubMenu(colors, _("Change &color to"));
    return menu;
}

void zpCDeviceWindow::OnPanelCommands(wxCommandEvent&)
{
    std::unique_ptr<wxMenu> menu = CreatePanelMenu();
    const wxPoint at = GetColorButton()->GetPosition();
    const int height = GetColorButton()->GetSize().GetHeight();
    // The menu runs its own event loop; the window may be gone when it returns.
    wxWeakRef<zpCDeviceWindow> self(this);
    const int id = GetPopupMenuSelectionFromUser(*menu, at.x, at.y + height - 1);
    if (self && id != wxID_NONE)
        self->OnPanelMenuChoice(id);
}

void zpCDeviceWindow::OnPanelMenuChoice(int id)
{
    switch (id)
    {
    case MenuBringShownToTop:
        for (zpCPanel* panel : m_session->GetPanels())
            if (panel->IsShown())
                panel->Raise();
        break;
    case MenuShowAll:
        m_session->ShowAllPanels(true);
        break;
    case MenuHideAll:
        m_session->ShowAllPanels(false);
        break;
    case MenuUnloadProfile:
        UnloadProfile();
        LayoutAndFit();
        SetStatusText(_("Tavrel profile unloaded."));
        break;
    case MenuToggleComponents:
        m_session->GetComponentList()->Show(!m_session->GetComponentList()->IsShown());
        break;
    case MenuToggleScriptLog:
        m_session->GetScriptDebugLog()->Show(!m_session->GetScriptDebugLog()->IsShown());
        break;
    case MenuAnotherColor:
        ChooseCustomColor();
        break;
    default:
        if (id >= MenuFirstColor && id <= MenuLastColor)
        {
            const PanelColor& color = PANEL_COLORS[id - MenuFirstColor];
            DoChangeDeviceColor(wxColour(color.red, color.green, color.blue));
            break;
        }
        wxFAIL_MSG("Unexpected menu selection");
        break;
    }
}
