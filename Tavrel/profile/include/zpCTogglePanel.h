#pragma once
// One panel of a loaded profile with its numbered toggle button in the device window: the button
// shows and hides the panel, and closing the panel releases the button.

#include <wx/event.h>
#include <wx/gdicmn.h>

class wxToggleButton;
class wxWindow;
class zpCPanel;

class zpCTogglePanel
{
public:
    // Takes the panel; creates the button hidden, pressed when the panel is shown.
    zpCTogglePanel(zpCPanel* panel, wxWindow* parent, const wxString& label, const wxString& tooltip);
    // Destroys the panel, then the button.
    ~zpCTogglePanel();
    zpCTogglePanel(const zpCTogglePanel&) = delete;
    zpCTogglePanel& operator=(const zpCTogglePanel&) = delete;

    zpCPanel* GetPanel() const { return m_panel; }
    wxToggleButton* GetButton() const { return m_button; }
    // Shows or hides the panel and sets the button to match.
    void ShowPanel(bool show);
    // Where the panel stands, and how big it is, when neither maximized nor iconized: the
    // rectangle un-maximizing gives back. The toolkit knows only the current one.
    wxRect GetNormalRect() const;

private:
    void OnButtonToggled(wxCommandEvent& event);
    void OnClosePanel(wxCloseEvent& event);
    void OnPanelMovedOrSized(wxEvent& event);

    zpCPanel* m_panel;
    wxToggleButton* m_button;
    wxRect m_normalRect;
};
