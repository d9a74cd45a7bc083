#pragma once
// The panel-file element zpDigitEntry.

#include "zpXmlDigitHandlerBase.h"

#include <optional>

class zpCXmlDigitEntryHandler : public zpXmlDigitHandlerBase
{
public:
    using zpXmlDigitHandlerBase::zpXmlDigitHandlerBase;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};

// The prescale checks of the element: the message that rejects the factor for this largest value,
// or nothing when it is accepted.
std::optional<wxString> CheckPrescaleFactor(double factor, double maxValue);
