#pragma once
// The element zpToggleButton: a toggle button on one endpoint bit.

#include "zpXmlResourceHandler.h"

class zpCXmlToggleButtonHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
