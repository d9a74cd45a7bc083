#pragma once
// The element "zpTriggerMessage": a trigger message with its "trigger" entries.

#include "zpXmlResourceHandler.h"

class zpCXmlTriggerMessageHandler : public zpXmlResourceHandler
{
public:
    explicit zpCXmlTriggerMessageHandler(zpCProfileHost* window);
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
