#include "zpCXmlTriggerSoundHandler.h"

#include "zpCPanel.h"
#include "zpCProfileHost.h"
#include "zpCXmlHandlers.h"

wxObject* zpCXmlTriggerSoundHandler::DoCreateResource()
{
    zpCPanel* panel = GetPanel();
    if (!panel)
        return nullptr;
    const wxString label = GetText("label");
    const uint8_t endpoint = GetHexChar(*this, "endpoint");
    const uint8_t bit = GetUChar(*this, "bit");
    // A file name, read as written: the resource text conversions would turn "my_beep.wav" into
    // "my&beep.wav".
    const wxString soundFile = GetParamValue("soundfile");

    wxString path;
    if (!soundFile.empty())
    {
        path = GetProfileWindow()->FindSoundFile(soundFile);
        if (path.empty())
            ReportError(wxString::Format(_("Trigger sound file \"%s\" not found."), soundFile));
    }
    // The entry is added without a sound too: the bell rings for it.
    if (!panel->AddTriggerSound(endpoint, bit, path) && !path.empty())
        ReportError(wxString::Format(_("Trigger sound file \"%s\" couldn't be loaded."), path));
    RegisterComponent(zpCOMPONENT_TRIGGERSOUND, nullptr, label, endpoint, bit, soundFile);
    return nullptr;
}

bool zpCXmlTriggerSoundHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpTriggerSound");
}
