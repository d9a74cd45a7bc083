/*
 * Creates a file pipe button, points it at an endpoint of the panel's device, and applies the
 * optional transfer settings and triggers. The setter for an absent setting is not called, so the
 * pipe keeps what it was constructed with.
 */
#include "zpCXmlFilePipeHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanel.h"
#include "zpCPanelFilePipe.h"
#include "zpCXmlHandlers.h"

#include <wx/xml/xml.h>

wxObject* zpCXmlFilePipeHandler::DoCreateResource()
{
    auto* pipe = new zpCPanelFilePipe;
    const wxString label = GetText("label");
    CreateButtonControl(*this, pipe, label, GetStyle("style", 0));
    pipe->SetToolTip(GetText("tooltip"));
    const uint8_t endpoint = GetHexChar(*this, "endpoint");
    zpCPanel* panel = GetPanel();
    // Without a panel the pipe is given an empty device handle.
    pipe->SetEndpoint(panel ? panel->GetDevice() : zpCTavrelMT(), endpoint, 0);
    RegisterComponent(zpCOMPONENT_FILEPIPE, pipe, label, endpoint, zpCOMPONENT_NO_ADDRESS);

    // A file name, read as written: the resource text conversions would turn "a_b.bin" into
    // "a&b.bin".
    if (HasParam("filename"))
        pipe->SetFileName(GetParamValue("filename"));
    if (HasParam("length"))
        pipe->SetLength(GetINT64(*this, "length"));
    if (HasParam("chunksize"))
        pipe->SetChunkSize(GetLong("chunksize", 0));
    // The 1024 applies when the property is present but empty; an absent property skips the call
    // altogether.
    if (HasParam("blocksize"))
        pipe->SetBlockSize(GetLong("blocksize", 1024));
    // Presence alone switches appending on: the text is not read, so a property holding 0 does it
    // too.
    if (HasParam("append"))
        pipe->SetAppend(true);
    // A trigger's endpoint and bit are nested in its own node, so they are read while
    // ReadChildProperties has that node current; read directly, "endpoint" would be the pipe's
    // own.
    const auto readTrigger = [this](const char* name, auto set)
    {
        if (wxXmlNode* trigger = GetParamNode(name))
            ReadChildProperties(trigger, [&] { set(GetHexChar(*this, "endpoint"), GetUChar(*this, "bit")); });
    };
    readTrigger("starttrigger",
                [pipe](uint8_t endpoint, uint8_t bit) { pipe->SetStartTrigger(endpoint, bit); });
    readTrigger("donetrigger",
                [pipe](uint8_t endpoint, uint8_t bit) { pipe->SetDoneTrigger(endpoint, bit); });
    return pipe;
}

bool zpCXmlFilePipeHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpFilePipe");
}
