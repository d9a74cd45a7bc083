#pragma once
// The element zpToggleCheck: a toggle check box on one endpoint bit.

#include "zpXmlResourceHandler.h"

class zpCXmlToggleCheckHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
