/*
 * Shows the preferences in a panel of check boxes and radio buttons and hands the edited values to
 * the application. The constructor loads the panel and looks up most of its controls, which the
 * transfer methods then rely on. TransferDataToWindow reads the stored preferences into
 * m_preferences and sets the controls from it; TransferDataFromWindow goes the other way through
 * DoUpdatePreferences.
 */
#include "zpCPreferencesGeneralPanel.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "Resources.h"
#include "TavrelApp.h"

namespace
{
const char kShowPanelsInTaskbar[] = "IDC_PREF_SHOWPANELSINTASKBAR";
}

zpCPreferencesGeneralPanel::zpCPreferencesGeneralPanel(wxWindow* parent)
{
    // Has to come first: the lookups below search this panel for the controls it loads.
    Resources::LoadPanel(this, parent, "IDD_PREFERENCES");
    m_updateSlow = Resources::GetControl<wxRadioButton>(this, "radio_update_slow");
    m_updateMedium = Resources::GetControl<wxRadioButton>(this, "radio_update_medium");
    m_updateFast = Resources::GetControl<wxRadioButton>(this, "radio_update_fast");
    m_configPLL = Resources::GetControl<wxCheckBox>(this, "IDC_PREF_CONFIGPLL");
    m_asyncTransfers = Resources::GetControl<wxCheckBox>(this, "IDC_PREF_ASYNCTRANSFER");
    m_appearanceSystem = Resources::GetControl<wxRadioButton>(this, "radio_appearance_system");
    m_appearanceLight = Resources::GetControl<wxRadioButton>(this, "radio_appearance_light");
    m_appearanceDark = Resources::GetControl<wxRadioButton>(this, "radio_appearance_dark");
}

bool zpCPreferencesGeneralPanel::TransferDataToWindow()
{
    // Reads the store again on each transfer, replacing whatever m_preferences held.
    m_preferences.Restore();
    m_configPLL->SetValue(m_preferences.ConfigPLLBeforeDownload);
    m_asyncTransfers->SetValue(m_preferences.AsynchronousTransfers);
    Resources::GetControl<wxCheckBox>(this, kShowPanelsInTaskbar)
        ->SetValue(m_preferences.ShowPanelsInTaskbar);

    // The position in the array is the stored number, so the order must match DoUpdatePreferences:
    // 0 is slow, 1 medium and 2 fast, which GetWireUpdatePeriod turns into 200, 100 and 25 ms.
    wxRadioButton* rates[] = {m_updateSlow, m_updateMedium, m_updateFast};
    // Restore lets larger intervals through, so the index is checked; a stored 7 sets no button
    // here.
    if (m_preferences.WireUpdateInterval <= 2)
        rates[m_preferences.WireUpdateInterval]->SetValue(true);
    wxRadioButton* appearances[] = {m_appearanceSystem, m_appearanceLight, m_appearanceDark};
    if (m_preferences.Appearance >= 0 && m_preferences.Appearance <= 2)
        appearances[m_preferences.Appearance]->SetValue(true);
    return true;
}

bool zpCPreferencesGeneralPanel::TransferDataFromWindow()
{
    // Check boxes and radio buttons leave no text to validate, so the transfer does not report
    // failure.
    DoUpdatePreferences();
    return true;
}

void zpCPreferencesGeneralPanel::DoUpdatePreferences()
{
    m_preferences.ConfigPLLBeforeDownload = m_configPLL->GetValue();
    m_preferences.AsynchronousTransfers = m_asyncTransfers->GetValue();
    if (m_updateSlow->GetValue())
        m_preferences.WireUpdateInterval = 0;
    else if (m_updateMedium->GetValue())
        m_preferences.WireUpdateInterval = 1;
    else if (m_updateFast->GetValue())
        m_preferences.WireUpdateInterval = 2;
    else
        wxFAIL_MSG("unreachable");
    m_preferences.ShowPanelsInTaskbar =
        Resources::GetControl<wxCheckBox>(this, kShowPanelsInTaskbar)->GetValue();
    if (m_appearanceSystem->GetValue())
        m_preferences.Appearance = 0;
    else if (m_appearanceLight->GetValue())
        m_preferences.Appearance = 1;
    else if (m_appearanceDark->GetValue())
        m_preferences.Appearance = 2;
    else
        wxFAIL_MSG("unreachable");
    // Comes last, so the application receives the complete set of values in one call.
    wxGetApp().UpdatePreferences(m_preferences);
}
