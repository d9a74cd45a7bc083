#pragma once
// The panel-file element zpLED.

#include "zpXmlResourceHandler.h"

class zpCXmlLEDHandler : public zpXmlResourceHandler
{
public:
    explicit zpCXmlLEDHandler(zpCDeviceWindow* window);
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
