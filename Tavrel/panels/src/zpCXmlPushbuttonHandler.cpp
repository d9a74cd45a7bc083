/*
 * Builds a pushbutton for a "zpPushbutton" element through the shared CreateLabelledInput
 * template, passing it the button binding, the component type and a callback that creates the
 * control.
 */
#include "zpCXmlPushbuttonHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelPushbutton.h"
#include "zpCXmlInputHandler.h"

wxObject* zpCXmlPushbuttonHandler::DoCreateResource()
{
    return CreateLabelledInput<zpCPanelPushbutton>(
        *this, GetButtonElementBinding(*this), zpCOMPONENT_PUSHBUTTON,
        [](zpXmlResourceHandler& handler, zpCPanelPushbutton* button, const wxString& label, long style)
        {
            CreateButtonControl(handler, button, label, style);
            // Must follow CreateButtonControl, which creates the control.
            button->WatchGrab();
        });
}

bool zpCXmlPushbuttonHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpPushbutton");
}
