#pragma once
// The handlers of the elements that give a panel file its structure: the profile (the container
// of the scripts), the panel window, and static texts and boxes on a panel.

#include "zpXmlResourceHandler.h"

class zpCXmlProfileHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

class zpCXmlPanelHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

class zpCXmlStaticTextHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

class zpCXmlStaticBoxHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
