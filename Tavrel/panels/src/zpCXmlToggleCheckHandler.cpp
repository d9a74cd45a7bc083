/*
 * Builds a check box for a "zpToggleCheck" element through CreateLabelledInput, with the binding
 * from GetElementBinding rather than the button variant.
 */
#include "zpCXmlToggleCheckHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelToggleCheck.h"
#include "zpCXmlInputHandler.h"

wxObject* zpCXmlToggleCheckHandler::DoCreateResource()
{
    return CreateLabelledInput<zpCPanelToggleCheck>(*this, GetElementBinding(*this), zpCOMPONENT_TOGGLECHECK,
                                                    CreateCheckBoxControl);
}

bool zpCXmlToggleCheckHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpToggleCheck");
}
