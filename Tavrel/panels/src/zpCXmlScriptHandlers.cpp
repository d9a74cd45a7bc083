/*
 * Passes the script elements of a profile on to the profile window: inline code, script files,
 * init functions and functions bound to a trigger's endpoint and bit. Each handler reads its
 * parameters, makes one call on the window and returns null, since no control results. Function
 * and file names are taken as raw node text through PropertyText, which gives an empty string for
 * a missing property.
 */
#include "zpCXmlScriptHandlers.h"

#include "zpCProfileHost.h"
#include "zpCXmlHandlers.h"

#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/xml/xml.h>

namespace
{
// A property's text as written: script text and names are not resource texts.
wxString PropertyText(zpXmlResourceHandler& handler, const wxString& property)
{
    wxXmlNode* node = handler.GetParamNode(property);
    return node ? node->GetNodeContent() : wxString();
}
} // namespace

wxObject* zpCXmlScriptCodeHandler::DoCreateResource()
{
    wxString code;
    // The first text or CDATA child supplies the code and later ones are ignored; without either,
    // an empty string is loaded.
    for (wxXmlNode* child = GetNode()->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
        {
            code = child->GetContent();
            break;
        }
    }
    GetProfileWindow()->LoadScriptCode(GetName(), code);
    return nullptr;
}

bool zpCXmlScriptCodeHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpScriptCode");
}

wxString zpCXmlScriptFileHandler::MakeAbsolute(const wxString& file, const wxString& profileDirectory)
{
    // An empty name is returned early, since making it absolute would turn it into the profile
    // directory.
    if (file.empty())
        return file;
    wxFileName name(wxExpandEnvVars(file));
    // Relative names are resolved against the profile directory, not the working directory:
    // "lib/../a.txt" in "/p" becomes "/p/a.txt".
    name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE,
                   profileDirectory);
    return name.GetFullPath();
}

wxObject* zpCXmlScriptFileHandler::DoCreateResource()
{
    // This tests that the element is present, not that it has text.
    if (!HasParam("file"))
    {
        ReportError("\"file\" element is required inside \"zpScriptFile\".");
        return nullptr;
    }
    GetProfileWindow()->LoadScriptFile(MakeAbsolute(PropertyText(*this, "file"), profileDirectory));
    return nullptr;
}

bool zpCXmlScriptFileHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpScriptFile");
}

wxObject* zpCXmlInitScriptHandler::DoCreateResource()
{
    GetProfileWindow()->AddInitScript(PropertyText(*this, "functionname"));
    return nullptr;
}

bool zpCXmlInitScriptHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpInitScript");
}

wxObject* zpCXmlTriggerScriptHandler::DoCreateResource()
{
    const uint8_t endpoint = GetHexChar(*this, "endpoint");
    const uint8_t bit = GetUChar(*this, "bit");
    GetProfileWindow()->AddTriggerScript(endpoint, bit, PropertyText(*this, "functionname"));
    return nullptr;
}

bool zpCXmlTriggerScriptHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpTriggerScript");
}
