#include "zpCXmlHexDisplayHandler.h"

#include "zpCPanelHexDisplay.h"
#include "zpCXmlDisplayCreation.h"

wxObject* zpCXmlHexDisplayHandler::DoCreateResource()
{
    return CreateDisplayElement<zpCPanelHexDisplay>(
        *this, zpCOMPONENT_HEX,
        [this](zpCPanelHexDisplay* hex, long style) { CreateHexDisplayControl(*this, hex, style); },
        [this](zpCPanelHexDisplay* hex)
        {
            if (HasParam("color"))
            {
                // A colour the toolkit cannot read is reported by it; the digit keeps its red.
                const wxColour colour = GetColour("color");
                if (colour.IsOk())
                    hex->SetColor(colour);
            }
        });
}

bool zpCXmlHexDisplayHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpHex");
}
