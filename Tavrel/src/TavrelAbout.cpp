#include "TavrelAbout.h"

#include <wx/intl.h>

#include "RemoteProtocol.h"

wxAboutDialogInfo MakeAboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName(_("Tavrel Application"));
    info.SetVersion("5.3.6");
    info.SetCopyright(_("Copyright (c) Zephlon. All rights reserved."));
    info.SetWebSite("https://www.zephlon.example/tavrel");
    info.SetDescription(wxString::Format(_("\nTRoIP version %s\n"), GetRemoteProtocolVersion()));
    return info;
}
