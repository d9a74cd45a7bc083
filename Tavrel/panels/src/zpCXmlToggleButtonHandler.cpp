/*
 * Builds a toggle button for a "zpToggleButton" element by handing its button binding, component
 * type and creation function to the shared CreateLabelledInput template.
 */
#include "zpCXmlToggleButtonHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelToggleButton.h"
#include "zpCXmlInputHandler.h"

wxObject* zpCXmlToggleButtonHandler::DoCreateResource()
{
    return CreateLabelledInput<zpCPanelToggleButton>(*this, GetButtonElementBinding(*this),
                                                     zpCOMPONENT_TOGGLEBUTTON, CreateToggleButtonControl);
}

bool zpCXmlToggleButtonHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpToggleButton");
}
