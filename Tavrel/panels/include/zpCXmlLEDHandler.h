/*
 * Builds LEDs from panel nodes; the explicit constructor stops a host pointer converting
 * implicitly.
 */
#pragma once
// The panel-file element zpLED.

#include "zpXmlResourceHandler.h"

class zpCXmlLEDHandler : public zpXmlResourceHandler
{
public:
    explicit zpCXmlLEDHandler(zpCProfileHost* window);
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
