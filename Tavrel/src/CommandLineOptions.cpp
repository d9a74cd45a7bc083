/*
 * Declares the program's long options, reads them back from a parsed command line and picks the
 * device window they apply to. The declaring function has to run before the parser parses, since
 * reading looks the values up by the same names. A null result from reading means there is nothing
 * to carry out; otherwise the options go to the choice of device, which works on a map from serial
 * number to window and logs an error for each case in which it returns null.
 */
#include "CommandLineOptions.h"

#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/log.h>

const wxString g_optionRealm = "realm";
const wxString g_optionDeviceSerial = "device-serial";
const wxString g_optionLoadBitfile = "load-bitfile";
const wxString g_optionLoadProfile = "load-profile";

void DeclareCommandLineOptions(wxCmdLineParser& parser)
{
    parser.AddLongOption(g_optionRealm, _("the kind of devices to work with"));
    parser.AddLongOption(g_optionDeviceSerial, _("specify the device to which the subsequent options apply"));
    parser.AddLongOption(g_optionLoadBitfile, _("load the specified bit file on startup"));
    parser.AddLongOption(g_optionLoadProfile, _("load the specified Tavrel profile on startup"));
}

std::unique_ptr<CommandLineOptions> ReadCommandLineOptions(const wxCmdLineParser& parser)
{
    // Found leaves a field untouched when its option is absent, so an empty text means "not
    // given".
    CommandLineOptions options;
    const bool hasRealm = parser.Found(g_optionRealm, &options.realm);
    const bool hasSerial = parser.Found(g_optionDeviceSerial, &options.deviceSerial);
    const bool hasBitfile = parser.Found(g_optionLoadBitfile, &options.bitfile);
    const bool hasProfile = parser.Found(g_optionLoadProfile, &options.profile);

    // A serial number alone asks for nothing, so it only leads to the warning below.
    if (hasRealm || hasBitfile || hasProfile)
        return std::make_unique<CommandLineOptions>(options);
    if (hasSerial)
        wxLogWarning(
            _("Option \"--%s\" specified, but ignored as no options to which it would apply, such as "
              "\"--%s\" or \"--%s\", were given."),
            g_optionDeviceSerial, g_optionLoadBitfile, g_optionLoadProfile);
    return nullptr;
}

wxWindow* ChooseCommandLineDevice(const std::map<std::string, wxWindow*>& devices,
                                  const CommandLineOptions& options)
{
    if (devices.empty())
    {
        wxLogError(_("Failed to process command line options: no devices available"));
        return nullptr;
    }
    if (devices.size() > 1 && options.deviceSerial.empty())
    {
        wxLogError(_("Failed to process command line options: more than one device connected, please use "
                     "\"--%s\" command line option to specify the device to use."),
                   g_optionDeviceSerial);
        return nullptr;
    }
    // Without a serial number exactly one device is left here, as none and several were refused
    // above.
    if (options.deviceSerial.empty())
        return devices.begin()->second;
    // A given serial number must match even when just one device is connected.
    auto found = devices.find(options.deviceSerial.utf8_string());
    if (found == devices.end())
    {
        wxLogError(_("Failed to process command line options: device with serial number \"%s\" not found."),
                   options.deviceSerial);
        return nullptr;
    }
    return found->second;
}
