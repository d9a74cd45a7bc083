#pragma once
// The element "zpPLL22393": a setting of the 22393 clock chip, programmed at load or, with a
// label, by a button.

#include "zpXmlResourceHandler.h"

class zpCXmlPll22393Handler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
