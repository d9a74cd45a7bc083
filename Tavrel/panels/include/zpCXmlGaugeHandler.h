/*
 * Builds gauges from panel nodes; the resource loader asks CanHandle before it runs
 * DoCreateResource.
 */
#pragma once
// The panel-file element zpGauge.

#include "zpXmlResourceHandler.h"

class zpCXmlGaugeHandler : public zpXmlResourceHandler
{
public:
    explicit zpCXmlGaugeHandler(zpCProfileHost* window);
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
