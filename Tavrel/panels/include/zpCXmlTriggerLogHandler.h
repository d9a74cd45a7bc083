#pragma once
// The element "zpTriggerLog": a trigger log with its "trigger" entries.

#include "zpXmlResourceHandler.h"

class zpCXmlTriggerLogHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
