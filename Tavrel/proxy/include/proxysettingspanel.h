#pragma once
// The window of the proxy settings page. It edits a copy of the shared settings and gives the
// copy back when the editor takes over its pages' data.

#include <memory>

#include <wx/panel.h>

#include "zpFactory/mirvosettings.h"

class wxRadioButton;
class wxTextCtrl;
class wxUpdateUIEvent;

namespace zpFactory::Mirvo
{

class ProxySettingsPanel : public wxPanel
{
public:
    // Throws Resources::Exception when the resource lacks a control.
    ProxySettingsPanel(wxWindow* parent, std::weak_ptr<Settings> settings);

    // Shows the edited copy.
    bool TransferDataToWindow() override;
    // Puts the edited copy into the shared settings, when they still exist.
    bool TransferDataFromWindow() override;

private:
    std::optional<ProxyCredentials> CredentialsFromFields() const;
    uint16_t PortFromField() const;
    ProxyCredentials& EditedCredentials();
    void ShowCredentials(const std::optional<ProxyCredentials>& credentials);

    Settings m_edited{DisabledProxy{}};
    std::weak_ptr<Settings> m_shared;
    wxRadioButton* m_system = nullptr;
    wxRadioButton* m_manual = nullptr;
    wxRadioButton* m_automatic = nullptr; // only where the resource has it
    wxRadioButton* m_disabled = nullptr;
    wxTextCtrl* m_host = nullptr;
    wxTextCtrl* m_port = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
};

} // namespace zpFactory::Mirvo
