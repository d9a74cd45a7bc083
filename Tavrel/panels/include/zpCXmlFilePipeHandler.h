#pragma once
// The element "zpFilePipe": a button that moves a file through a pipe endpoint.

#include "zpXmlResourceHandler.h"

class zpCXmlFilePipeHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
