#pragma once
// The "General" page of the preferences dialog: edits the application preferences, shows what
// is stored every time it is shown, and hands a confirmed record to the application.

#include <wx/panel.h>
#include <wx/preferences.h>

#include "zpCPreferences.h"

class wxCheckBox;
class wxRadioButton;

class zpCPreferencesGeneralPanel : public wxPanel
{
public:
    explicit zpCPreferencesGeneralPanel(wxWindow* parent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void DoUpdatePreferences();

private:
    zpCPreferences m_preferences;
    wxRadioButton* m_updateSlow;
    wxRadioButton* m_updateMedium;
    wxRadioButton* m_updateFast;
    wxCheckBox* m_configPLL;
    wxCheckBox* m_asyncTransfers;
    wxRadioButton* m_appearanceSystem;
    wxRadioButton* m_appearanceLight;
    wxRadioButton* m_appearanceDark;
};

class zpCPreferencesGeneralPage : public wxStockPreferencesPage
{
public:
    zpCPreferencesGeneralPage() : wxStockPreferencesPage(Kind_General) {}
    wxWindow* CreateWindow(wxWindow* parent) override { return new zpCPreferencesGeneralPanel(parent); }
};
