#pragma once
// The remote-device server the main frame can switch to: the connection details the user gives
// in the connection dialog, and the remote realm text made from them. The details live in memory
// for the run only; nothing of them is stored or logged.

#include <cstdint>
#include <string>

#include <wx/string.h>

class wxDialog;
class wxWindow;

struct RemoteServerSettings
{
    wxString host;
    wxString user;
    wxString password;
    uint16_t port = 9999;
};

// Shows the connection dialog modally; true when it was confirmed, and `settings` then holds the
// values entered.
bool EditRemoteServerSettings(RemoteServerSettings& settings, wxWindow* parent);

// The connection dialog, loaded and bound to `settings` but not shown (EditRemoteServerSettings
// shows it); the caller owns it.
wxDialog* CreateRemoteServerDialog(RemoteServerSettings& settings, wxWindow* parent);

// What the connection dialog says is missing; empty when it can be confirmed.
wxString GetRemoteServerSettingsProblem(const wxString& host, const wxString& user, const wxString& password);

// Which field the remote realm made from the settings fails on, host or port, in a sentence for
// the user; empty when both look well-formed. The remote-device library's own error gives only
// the realm's syntax, which the user never typed.
wxString GetRemoteServerAddressProblem(const RemoteServerSettings& settings);

// What the dialog says when the port is not a number from 0 to 65535.
extern const char kPortProblem[];

// troip://[user[:password]@]host:port, the texts as typed, in UTF-8.
std::string MakeRemoteRealm(const RemoteServerSettings& settings);
