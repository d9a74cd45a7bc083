/*
 * Builds a gauge from a zpGauge element through the shared display-creation template, supplying
 * one callback that creates the control and another that sets its range.
 */
#include "zpCXmlGaugeHandler.h"

#include "zpCPanelGauge.h"
#include "zpCXmlDisplayCreation.h"

zpCXmlGaugeHandler::zpCXmlGaugeHandler(zpCProfileHost* window) : zpXmlResourceHandler(window)
{
    // The names must be registered before GetStyle can translate them from an element.
    AddStyle("HORIZONTAL", wxGA_HORIZONTAL);
    AddStyle("VERTICAL", wxGA_VERTICAL);
}

wxObject* zpCXmlGaugeHandler::DoCreateResource()
{
    return CreateDisplayElement<zpCPanelGauge>(
        *this, zpCOMPONENT_GAUGE,
        [this](zpCPanelGauge* gauge, long style) { CreateGaugeControl(*this, gauge, 100, style); },
        [this](zpCPanelGauge* gauge) { gauge->SetRange(static_cast<int>(GetLong("range", 0))); },
        /*ownAfterToolTip=*/true);
}

bool zpCXmlGaugeHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpGauge");
}
