#pragma once
// The handlers of the script elements of a profile: inline code, script files, init scripts and
// trigger scripts. They hand their text and names to the device window and create nothing.

#include "zpXmlResourceHandler.h"

class zpCXmlScriptCodeHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

class zpCXmlScriptFileHandler : public zpXmlResourceHandler
{
public:
    zpCXmlScriptFileHandler(zpCProfileHost* window, const wxString& profileDirectory)
        : zpXmlResourceHandler(window), profileDirectory(profileDirectory)
    {
    }
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

    // The file's text made absolute: environment variables, "~", "." and ".." expanded, a relative
    // name completed with the profile's folder.
    static wxString MakeAbsolute(const wxString& file, const wxString& profileDirectory);

private:
    wxString profileDirectory;
};

class zpCXmlInitScriptHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

class zpCXmlTriggerScriptHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
