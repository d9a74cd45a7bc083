/*
 * Lets the user edit the address and login of a remote server and turns them into the realm text
 * that names it. EditRemoteServerSettings runs the dialog, whose validators copy the settings into
 * the fields when it opens and back when OK is accepted. While it is open,
 * GetRemoteServerSettingsProblem decides whether OK is enabled. GetRemoteServerAddressProblem is
 * stricter and is not asked by the dialog: its caller gets a text to show.
 */
#include "RemoteServer.h"

#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/valtext.h>

#include "IdleEvents.h"
#include "Resources.h"
#include "ThemeColors.h"
#include "zpCMessageBox.h"
#include "zpCStaticPanel.h"

namespace
{

const char kDialogName[] = "dlg_troip_server";

const ThemeColor kHeaderBackground = {wxColour(255, 255, 255), wxColour(0x30, 0x30, 0x30)};
const ThemeColor kHeaderText = {wxColour(0, 0, 255), wxColour(0x87, 0xCE, 0xFA)};
const ThemeColor kErrorText = {wxColour(0xAA, 0x33, 0x33), wxColour(0xE8, 0xAB, 0xAB)};

// The toolkit's integer validator of this build refuses a port out of range or not a number
// without a word; this one says why.
class PortValidator : public wxIntegerValidator<uint16_t>
{
public:
    explicit PortValidator(uint16_t* value) : wxIntegerValidator<uint16_t>(value) { SetRange(0, 65535); }
    // SetValidator keeps a clone, not the object passed in; without this override the clone would
    // be the base class and the Validate below would not run.
    wxObject* Clone() const override { return new PortValidator(*this); }

    bool Validate(wxWindow* parent) override
    {
        auto* text = wxDynamicCast(GetWindow(), wxTextCtrl);
        if (!text)
            return false;
        const wxString value = text->GetValue();
        unsigned long long port = 0;
        // Only digits pass, so "+80", "-1" and " 80" are refused before the conversion. 65536
        // converts but fails the range test, and a number too long for the type fails the
        // conversion.
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == wxString::npos;
        if (digits && value.ToULongLong(&port) && port <= 65535)
            return true;
        ShowMessageBox(kPortProblem, _("Validation conflict"), wxOK | wxICON_EXCLAMATION, parent);
        text->SetFocus();
        // False keeps the dialog open and the stored settings as they were.
        return false;
    }
};

} // namespace

const char kPortProblem[] = "Please enter a port number from 0 to 65535.";

wxString GetRemoteServerSettingsProblem(const wxString& host, const wxString& user, const wxString& password)
{
    if (host.empty())
        return "Please enter the host name";
    // MakeRemoteRealm writes a password only after a user name, so a password alone would be
    // dropped without a word. Leaving both empty is accepted.
    if (user.empty() && !password.empty())
        return "Please specify the user name";
    return wxString();
}

wxString GetRemoteServerAddressProblem(const RemoteServerSettings& settings)
{
    // An IPv6 address in brackets is left to the library; any other host name or address is one
    // word without URL delimiters.
    const wxString& host = settings.host;
    // "[::1]" passes whole, while "::1" without brackets is refused for its colons.
    const bool bracketed = host.StartsWith("[") && host.EndsWith("]");
    bool hostValid = !host.empty();
    for (wxUniChar c : host)
        if (!bracketed && (c <= ' ' || c == 0x7F || wxString("/:@[]").Find(c) != wxNOT_FOUND))
            hostValid = false;
    if (!hostValid)
        return wxString::Format(_("The remote host name \"%s\" is not valid: it must not contain spaces, "
                                  "control characters or any of / : @ [ ]."),
                                host);
    // The server listens on a port of its own; 0 names none.
    if (settings.port == 0)
        return _("The remote port 0 is not valid: enter the server's port, from 1 to 65535.");
    return wxString();
}

wxDialog* CreateRemoteServerDialog(RemoteServerSettings& settings, wxWindow* parent)
{
    auto dialog = std::make_unique<wxDialog>();
    Resources::LoadDialog(dialog.get(), parent, kDialogName);

    auto* message = Resources::GetControl<wxStaticText>(dialog.get(), "msg_error");
    auto* host = Resources::GetControl<wxTextCtrl>(dialog.get(), "text_hostname");
    auto* user = Resources::GetControl<wxTextCtrl>(dialog.get(), "text_username");
    auto* password = Resources::GetControl<wxTextCtrl>(dialog.get(), "text_password");
    auto* port = Resources::GetControl<wxTextCtrl>(dialog.get(), "text_port");
    auto* ok = Resources::GetControl<wxButton>(dialog.get(), "wxID_OK");

    auto* header = Resources::GetControl<zpCStaticPanel>(dialog.get(), "panel_header");
    auto* headerText = Resources::GetControl<wxStaticText>(dialog.get(), "text_header");
    SetThemeBackground(header, kHeaderBackground);
    SetThemeForeground(headerText, kHeaderText);
    headerText->SetFont(headerText->GetFont().Scaled(1.5f));
    SetThemeForeground(message, kErrorText);

    ok->SetDefault();
    dialog->SetDefaultItem(ok);
    host->SetFocus();

    // The validators keep pointers into the settings, so the settings must outlive the dialog.
    // Cancel copies nothing back.
    host->SetValidator(wxTextValidator(wxFILTER_NONE, &settings.host));
    user->SetValidator(wxTextValidator(wxFILTER_NONE, &settings.user));
    password->SetValidator(wxTextValidator(wxFILTER_NONE, &settings.password));
    port->SetValidator(PortValidator(&settings.port));

    BindUpdateUI(ok,
                 [message, host, user, password](wxUpdateUIEvent& event)
                 {
                     const wxString problem = GetRemoteServerSettingsProblem(
                         host->GetValue(), user->GetValue(), password->GetValue());
                     // Update events come again and again; setting the label only when it differs
                     // avoids needless redrawing.
                     if (message->GetLabel() != problem)
                         message->SetLabel(problem);
                     event.Enable(problem.empty());
                 });
    dialog->Layout();
    // Fitting comes after the header font has grown, and centring after the fit, since each needs
    // the size the step before it leaves.
    dialog->Fit();
    dialog->Centre();
    // The caller owns the dialog from here on.
    return dialog.release();
}

bool EditRemoteServerSettings(RemoteServerSettings& settings, wxWindow* parent)
{
    std::unique_ptr<wxDialog> dialog(CreateRemoteServerDialog(settings, parent));
    return dialog->ShowModal() == wxID_OK;
}

std::string MakeRemoteRealm(const RemoteServerSettings& settings)
{
    std::string realm = "troip://";
    if (!settings.user.empty())
    {
        realm += settings.user.utf8_string();
        if (!settings.password.empty())
            realm += ":" + settings.password.utf8_string();
        realm += "@";
    }
    realm += settings.host.utf8_string() + ":" + std::to_string(settings.port);
    return realm;
}
