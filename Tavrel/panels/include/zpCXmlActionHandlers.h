#pragma once
// The load-time actions of a panel: a trigger-in pulsed and wire-ins set while the panel is
// created. Device failures are logged and loading goes on.

#include "zpXmlResourceHandler.h"

class zpCXmlActivateTriggerInHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

class zpCXmlSetWireInHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
