#pragma once
// The element zpPushbutton: a push button on one endpoint bit.

#include "zpXmlResourceHandler.h"

class zpCXmlPushbuttonHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
