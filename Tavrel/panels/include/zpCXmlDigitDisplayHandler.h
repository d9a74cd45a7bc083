/*
 * Builds digit displays from accepted panel nodes, on the same handler base as digit entries.
 */
#pragma once
// The panel-file element zpDigitDisplay.

#include "zpXmlDigitHandlerBase.h"

class zpCXmlDigitDisplayHandler : public zpXmlDigitHandlerBase
{
public:
    using zpXmlDigitHandlerBase::zpXmlDigitHandlerBase;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
