#pragma once
// The element zpTriggerButton: a trigger button on one endpoint bit.

#include "zpXmlResourceHandler.h"

class zpCXmlTriggerButtonHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
