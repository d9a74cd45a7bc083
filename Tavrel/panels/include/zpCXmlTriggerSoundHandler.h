#pragma once
// A sound the panel plays when one trigger-out bit fires; it creates no window.

#include "zpXmlResourceHandler.h"

class zpCXmlTriggerSoundHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
