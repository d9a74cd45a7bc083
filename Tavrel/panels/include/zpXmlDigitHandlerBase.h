#pragma once
// The base of the digit display and digit entry element handlers, with the steps both share.

#include "zpXmlResourceHandler.h"

class zpCDigitEntry;
struct DigitRange;

class zpXmlDigitHandlerBase : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
};

// Label, tool tip, radix or decimal point location, and the limits. SetRadix's runtime error for
// an unsupported radix passes through: it ends the load.
void ApplyDigitSettings(zpXmlResourceHandler& handler, zpCDigitEntry& control, const DigitRange& range,
                        const wxString& label);
