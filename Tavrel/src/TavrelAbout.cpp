/*
 * Fills in the data for the toolkit's about box, taking the program and protocol versions from
 * their own sources so that neither is repeated here.
 */
#include "TavrelAbout.h"

#include <wx/intl.h>

#include "RemoteProtocol.h"
#include "platform/version.h"

wxAboutDialogInfo MakeAboutInfo()
{
    wxAboutDialogInfo info;
    info.SetName(_("Tavrel Application"));
    info.SetVersion(zpPlatform::kProgramVersion);
    info.SetCopyright(_("Copyright (c) Zephlon. All rights reserved."));
    info.SetWebSite("https://www.zephlon.example/tavrel");
    info.SetDescription(wxString::Format(_("\nTRoIP version %s\n"), GetRemoteProtocolVersion()));
    return info;
}
