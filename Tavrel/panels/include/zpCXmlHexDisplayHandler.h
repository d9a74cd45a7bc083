/*
 * Builds hex displays from panel nodes, with the base's constructors inherited rather than its
 * own.
 */
#pragma once
// The panel-file element zpHex.

#include "zpXmlResourceHandler.h"

class zpCXmlHexDisplayHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
