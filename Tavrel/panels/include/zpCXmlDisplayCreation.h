#pragma once
// The creation sequence the LED, hex-display and gauge elements share: binding check, creation,
// label, the element's own settings, tool tip, binding, registration with the device and with the
// component list.

#include "zpCControlCreation.h"
#include "zpCPanel.h"
#include "zpCXmlHandlers.h"
#include "zpXmlResourceHandler.h"

#include <wx/tooltip.h>

// Registers a display component with the device object when the panel has a device and the
// element an endpoint; the device's update serves it from then on.
void AddDisplayToDevice(zpXmlResourceHandler& handler, const ElementBinding& binding,
                        zpCEventHandler& component);

// Attaches a tool tip with the element's "tooltip" text, also when that text is empty.
void AttachElementToolTip(zpXmlResourceHandler& handler, wxWindow* control);

// `create(component, style)` makes the window; `applyOwn(component)` reads the element's own
// settings, before the tool tip or, with `ownAfterToolTip`, after it.
template <class Component, class Create, class ApplyOwn>
wxObject* CreateDisplayElement(zpXmlResourceHandler& handler, zpEComponentKind kind, Create create,
                               ApplyOwn applyOwn, bool ownAfterToolTip = false)
{
    const std::optional<ElementBinding> binding = GetOutputElementBinding(handler);
    if (!binding)
        return nullptr;
    auto* component = new Component;
    const wxString label = handler.GetText("label");
    create(component, handler.GetStyle("style", 0));
    component->SetLabel(label);
    if (!ownAfterToolTip)
        applyOwn(component);
    AttachElementToolTip(handler, component);
    if (ownAfterToolTip)
        applyOwn(component);
    handler.SetupElement(*binding, *component, component);
    AddDisplayToDevice(handler, *binding, *component);
    handler.RegisterComponent(kind, component, label, binding->endpoint, binding->bit);
    return component;
}
