#pragma once
// The element zpKeyPanel: the key panel with its key entries. It binds the panel itself and gives
// the loader no object.

#include "zpXmlResourceHandler.h"

class zpCXmlKeyPanelHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    void AddKeys(class zpCKeyPanel* panel, wxXmlNode* keys);
};
