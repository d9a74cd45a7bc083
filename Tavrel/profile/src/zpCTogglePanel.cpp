/*
 * Pairs a panel with a toggle button: the button shows or hides the panel, and closing the panel
 * releases the button. ShowPanel sets both, while a direct Show on the panel leaves the button as
 * it was. The destructor destroys both windows, so they must still exist then.
 */
#include "zpCTogglePanel.h"

#include "zpCPanel.h"

#include <wx/tglbtn.h>

zpCTogglePanel::zpCTogglePanel(zpCPanel* panel, wxWindow* parent, const wxString& label,
                               const wxString& tooltip)
    : m_panel(panel)
{
    m_button = new wxToggleButton;
    // Hidden before Create, so the button never flashes up.
    m_button->Hide();
    m_button->Create(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                     wxDefaultValidator, "check");
    m_button->SetToolTip(tooltip);
    m_button->SetValue(m_panel->IsShown());
    m_button->Bind(wxEVT_TOGGLEBUTTON, &zpCTogglePanel::OnButtonToggled, this);
    // Runs before the panel's own close handling, which hides it.
    m_panel->Bind(wxEVT_CLOSE_WINDOW, &zpCTogglePanel::OnClosePanel, this);
    m_normalRect = m_panel->GetRect();
    m_panel->Bind(wxEVT_MOVE, &zpCTogglePanel::OnPanelMovedOrSized, this);
    m_panel->Bind(wxEVT_SIZE, &zpCTogglePanel::OnPanelMovedOrSized, this);
}

zpCTogglePanel::~zpCTogglePanel()
{
    // Windows can still send events while they are being destroyed, and the handlers would then
    // run on a dead object.
    m_panel->Unbind(wxEVT_CLOSE_WINDOW, &zpCTogglePanel::OnClosePanel, this);
    m_panel->Unbind(wxEVT_MOVE, &zpCTogglePanel::OnPanelMovedOrSized, this);
    m_panel->Unbind(wxEVT_SIZE, &zpCTogglePanel::OnPanelMovedOrSized, this);
    m_button->Unbind(wxEVT_TOGGLEBUTTON, &zpCTogglePanel::OnButtonToggled, this);
    m_panel->Destroy();
    m_button->Destroy();
}

void zpCTogglePanel::ShowPanel(bool show)
{
    m_panel->Show(show);
    // SetValue sends no toggle event, so OnButtonToggled does not run.
    m_button->SetValue(show);
}

void zpCTogglePanel::OnButtonToggled(wxCommandEvent& event)
{
    wxASSERT(event.GetEventObject() == m_button);
    m_panel->Show(m_button->GetValue());
    event.Skip();
}

void zpCTogglePanel::OnClosePanel(wxCloseEvent& event)
{
    wxASSERT(event.GetEventObject() == m_panel);
    m_button->SetValue(false);
    event.Skip();
}

wxRect zpCTogglePanel::GetNormalRect() const
{
    return m_panel->IsMaximized() || m_panel->IsIconized() ? m_normalRect : m_panel->GetRect();
}

void zpCTogglePanel::OnPanelMovedOrSized(wxEvent& event)
{
    // Lets the panel's own move and size handling go on.
    event.Skip();
    if (!m_panel->IsMaximized() && !m_panel->IsIconized())
        m_normalRect = m_panel->GetRect();
}
