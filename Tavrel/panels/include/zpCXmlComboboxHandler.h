#pragma once
// The element zpCombobox: a list of texts with values, written as a field of one wire-in.

#include "zpXmlResourceHandler.h"

class zpCXmlComboboxHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
