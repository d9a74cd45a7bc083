/*
 * Edits a private copy of the proxy settings, in which a variant holds one kind of proxy at a
 * time. The radio buttons replace the variant's kind, the text fields write into the kind it
 * holds, and idle-time handlers enable the fields that kind uses. TransferDataToWindow fills the
 * controls from the copy, and TransferDataFromWindow stores the copy in the shared settings. The
 * handlers rely on the chosen button and the variant's kind agreeing.
 */
#include "proxysettingspanel.h"

#include <stdexcept>

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include "IdleEvents.h"
#include "Resources.h"

namespace zpFactory::Mirvo
{

namespace
{
const char kAutomaticButton[] = "radio_auto";
}

ProxySettingsPanel::ProxySettingsPanel(wxWindow* parent, std::weak_ptr<Settings> settings)
    : m_shared(std::move(settings))
{
    // With the shared settings already gone, the copy keeps its initial DisabledProxy and the
    // panel still works.
    if (auto shared = m_shared.lock())
        m_edited = *shared;

    Resources::LoadPanel(this, parent, "panel_proxy_settings");
    m_system = Resources::GetControl<wxRadioButton>(this, "radio_system");
    m_manual = Resources::GetControl<wxRadioButton>(this, "radio_manual");
    m_disabled = Resources::GetControl<wxRadioButton>(this, "radio_disabled");
    // Automatic detection is offered only where the system provides it.
    if (FindWindow(kAutomaticButton))
        m_automatic = Resources::GetControl<wxRadioButton>(this, kAutomaticButton);
    m_host = Resources::GetControl<wxTextCtrl>(this, "text_host");
    m_port = Resources::GetControl<wxTextCtrl>(this, "text_port");
    m_user = Resources::GetControl<wxTextCtrl>(this, "text_username");
    m_password = Resources::GetControl<wxTextCtrl>(this, "text_password");
    auto* manualPanel = Resources::GetControl<wxPanel>(this, "panel_manual");
    auto* credentialsPanel = Resources::GetControl<wxPanel>(this, "panel_creds");

    // Without a variable to fill, the validator only checks what is typed; the number reaches the
    // copy through PortFromField.
    m_port->SetValidator(wxIntegerValidator<unsigned short>(nullptr, wxNUM_VAL_ZERO_AS_BLANK));

    // Choosing a kind replaces the whole variant, so the new value is rebuilt from the fields,
    // which keep their text across changes of kind.
    m_system->Bind(wxEVT_RADIOBUTTON,
                   [this](wxCommandEvent&) { m_edited.proxy = SystemProxy{CredentialsFromFields()}; });
    m_manual->Bind(wxEVT_RADIOBUTTON,
                   [this](wxCommandEvent&)
                   {
                       m_edited.proxy = ManualProxy{CredentialsFromFields(), m_host->GetValue().utf8_string(),
                                                    PortFromField()};
                   });
    if (m_automatic)
        m_automatic->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&)
                          { m_edited.proxy = AutomaticProxy{CredentialsFromFields()}; });
    m_disabled->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_edited.proxy = DisabledProxy{}; });

    // Host and port may change only while the copy holds a ManualProxy: std::get throws
    // std::bad_variant_access for another kind.
    m_host->Bind(wxEVT_TEXT, [this](wxCommandEvent&)
                 { std::get<ManualProxy>(m_edited.proxy).host = m_host->GetValue().utf8_string(); });
    m_port->Bind(wxEVT_TEXT,
                 [this](wxCommandEvent&) { std::get<ManualProxy>(m_edited.proxy).port = PortFromField(); });
    m_user->Bind(wxEVT_TEXT,
                 [this](wxCommandEvent&) { EditedCredentials().user = m_user->GetValue().utf8_string(); });
    m_password->Bind(wxEVT_TEXT, [this](wxCommandEvent&)
                     { EditedCredentials().password = m_password->GetValue().utf8_string(); });

    // Keeps the address fields out of reach unless the manual kind is chosen, which the std::get
    // calls above depend on.
    BindUpdateUI(manualPanel, [this](wxUpdateUIEvent& event) { event.Enable(m_manual->GetValue()); });
    BindUpdateUI(credentialsPanel, [this](wxUpdateUIEvent& event) { event.Enable(!m_disabled->GetValue()); });
}

bool ProxySettingsPanel::TransferDataToWindow()
{
    // Setting the fields runs their change handlers, which store what is shown.
    const Settings shown = m_edited;
    std::visit(
        [this](const auto& proxy)
        {
            using Kind = std::decay_t<decltype(proxy)>;
            if constexpr (std::is_same_v<Kind, DisabledProxy>)
            {
                // The text fields stay untouched here, since a change to user or password would
                // make EditedCredentials throw for this kind.
                m_disabled->SetValue(true);
            }
            else if constexpr (std::is_same_v<Kind, ManualProxy>)
            {
                // SetValue on a radio button sends no event, so the copy is not rebuilt from
                // fields that are still to be filled.
                m_manual->SetValue(true);
                m_host->SetValue(wxString::FromUTF8(proxy.host));
                if (proxy.port != 0)
                    m_port->SetValue(wxString::Format("%u", static_cast<unsigned>(proxy.port)));
                ShowCredentials(proxy.credentials);
            }
            else
            {
                // These kinds have no host or port; writing those fields would run handlers that
                // expect a ManualProxy.
                if constexpr (std::is_same_v<Kind, AutomaticProxy>)
                {
                    if (m_automatic)
                        m_automatic->SetValue(true);
                }
                else
                {
                    m_system->SetValue(true);
                }
                ShowCredentials(proxy.credentials);
            }
        },
        shown.proxy);
    return true;
}

bool ProxySettingsPanel::TransferDataFromWindow()
{
    if (auto shared = m_shared.lock())
        *shared = m_edited;
    return true;
}

// The argument must not refer into m_edited: setting the user runs a handler that may create
// credentials there, and the password would then be read from the changed value.
void ProxySettingsPanel::ShowCredentials(const std::optional<ProxyCredentials>& credentials)
{
    m_user->SetValue(credentials ? wxString::FromUTF8(credentials->user) : wxString());
    m_password->SetValue(credentials ? wxString::FromUTF8(credentials->password) : wxString());
}

// The user name decides: a password alone, such as "secret" with an empty user, gives no
// credentials.
std::optional<ProxyCredentials> ProxySettingsPanel::CredentialsFromFields() const
{
    if (m_user->IsEmpty())
        return std::nullopt;
    return ProxyCredentials{m_user->GetValue().utf8_string(), m_password->GetValue().utf8_string()};
}

// Empty text and text that is not a number both give 0, which stands for no port.
uint16_t ProxySettingsPanel::PortFromField() const
{
    unsigned long long port = 0;
    if (!m_port->GetValue().ToULongLong(&port))
        return 0;
    return static_cast<uint16_t>(port);
}

// Returns a reference into the current variant, valid only until another kind is chosen. With
// "secret" already in the password field and no credentials yet, typing "jo" creates {"jo",
// "secret"}.
ProxyCredentials& ProxySettingsPanel::EditedCredentials()
{
    std::optional<ProxyCredentials>* credentials = std::visit(
        [](auto& proxy) -> std::optional<ProxyCredentials>*
        {
            if constexpr (requires { proxy.credentials; })
                return &proxy.credentials;
            else
                return nullptr;
        },
        m_edited.proxy);
    // The credential fields are disabled while no proxy is used.
    if (!credentials)
        throw std::logic_error("BUG: no proxy credentials");
    // New credentials take both fields: text typed into the other one while there were none
    // must not be lost.
    if (!*credentials)
        credentials->emplace(
            ProxyCredentials{m_user->GetValue().utf8_string(), m_password->GetValue().utf8_string()});
    return **credentials;
}

} // namespace zpFactory::Mirvo
