#pragma once
// The program's command line: the realm to work with, and a profile and a bitstream to load
// into one device at start-up.

#include <map>
#include <memory>
#include <string>

#include <wx/string.h>

class wxCmdLineParser;
class wxWindow;

extern const wxString g_optionRealm;        // "realm"
extern const wxString g_optionDeviceSerial; // "device-serial"
extern const wxString g_optionLoadBitfile;  // "load-bitfile"
extern const wxString g_optionLoadProfile;  // "load-profile"

struct CommandLineOptions
{
    wxString realm;
    wxString deviceSerial;
    wxString bitfile;
    wxString profile;
};

// Adds the four options after the toolkit's own.
void DeclareCommandLineOptions(wxCmdLineParser& parser);

// The options of a parsed command line; none when no option that does something was given.
// A device serial number without anything to apply it to is warned about and dropped.
std::unique_ptr<CommandLineOptions> ReadCommandLineOptions(const wxCmdLineParser& parser);

// The device window the options apply to: the one window there is, or the one of the given
// serial number. Null, with an error logged, when there is none, the serial number is not
// listed, or several devices are open and no serial number was given.
wxWindow* ChooseCommandLineDevice(const std::map<std::string, wxWindow*>& devices,
                                  const CommandLineOptions& options);
