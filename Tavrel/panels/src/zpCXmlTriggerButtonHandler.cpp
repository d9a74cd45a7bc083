/*
 * Builds a trigger button for a "zpTriggerButton" element through CreateLabelledInput, which
 * receives the button binding, component type and plain button creation function.
 */
#include "zpCXmlTriggerButtonHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelTriggerButton.h"
#include "zpCXmlInputHandler.h"

wxObject* zpCXmlTriggerButtonHandler::DoCreateResource()
{
    return CreateLabelledInput<zpCPanelTriggerButton>(*this, GetButtonElementBinding(*this),
                                                      zpCOMPONENT_TRIGGERBUTTON, CreateButtonControl);
}

bool zpCXmlTriggerButtonHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpTriggerButton");
}
