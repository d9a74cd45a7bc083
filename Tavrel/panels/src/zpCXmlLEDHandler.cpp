/*
 * Builds a lamp from a zpLED element through the shared display-creation template. One callback
 * creates the control with its style, the other applies the label alignment and the colour.
 */
#include "zpCXmlLEDHandler.h"

#include "zpCPanelLED.h"
#include "zpCXmlDisplayCreation.h"

#include <wx/xml/xml.h>

zpCXmlLEDHandler::zpCXmlLEDHandler(zpCProfileHost* window) : zpXmlResourceHandler(window)
{
    // Registered so that GetStyle can turn these names into the lamp's shape flags.
    AddStyle("SQUARE", zpCPanelLED::Square);
    AddStyle("ROUND", zpCPanelLED::Round);
}

wxObject* zpCXmlLEDHandler::DoCreateResource()
{
    return CreateDisplayElement<zpCPanelLED>(
        *this, zpCOMPONENT_LED, [this](zpCPanelLED* led, long style) { CreateLEDControl(*this, led, style); },
        [this](zpCPanelLED* led)
        {
            // The alignment is an attribute of the label node, not a property of its own. Without
            // a label node nothing is set; with one, a missing or unknown "align" value gives
            // left.
            if (const wxXmlNode* label = GetParamNode("label"))
            {
                const wxString align = label->GetAttribute("align", "left");
                if (align == "right")
                    led->SetAlignment(zpCPanelLED::AlignRight);
                else if (align == "top")
                    led->SetAlignment(zpCPanelLED::AlignTop);
                else if (align == "bottom")
                    led->SetAlignment(zpCPanelLED::AlignBottom);
                else
                    led->SetAlignment(zpCPanelLED::AlignLeft);
            }
            if (HasParam("color"))
            {
                // A colour the toolkit cannot read is reported by it; the lamp keeps its red.
                const wxColour colour = GetColour("color");
                if (colour.IsOk())
                    led->SetColor(colour);
            }
        });
}

bool zpCXmlLEDHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpLED");
}
