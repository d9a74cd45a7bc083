#pragma once
// The element zpSlider: a slider writing a field of one wire-in.

#include "zpXmlResourceHandler.h"

class zpCXmlSliderHandler : public zpXmlResourceHandler
{
public:
    explicit zpCXmlSliderHandler(zpCProfileHost* window);
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
