#pragma once
// The element "zpPLL22150": a setting of the 22150 clock chip, programmed at load or, with a
// label, by a button.

#include "zpXmlResourceHandler.h"

class zpCXmlPll22150Handler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
