#include "zpCXmlDisplayCreation.h"

#include "zpCTavrel.h"

void AddDisplayToDevice(zpXmlResourceHandler& handler, const ElementBinding& binding,
                        zpCEventHandler& component)
{
    zpCPanel* panel = handler.GetPanel();
    if (!binding.hasEndpoint || !panel || !panel->GetDevice().HasDevice())
        return;
    panel->GetDevice().Lock()->AddEventHandler(&component);
}

void AttachElementToolTip(zpXmlResourceHandler& handler, wxWindow* control)
{
    // A tool tip object, since the text form removes the tool tip when the text is empty.
    control->SetToolTip(new wxToolTip(handler.GetText("tooltip")));
}
