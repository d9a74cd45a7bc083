#pragma once
// What the handlers of the labelled input components (push, toggle and trigger buttons, toggle
// check) share: check, create, tooltip, bind, list.

#include "zpCXmlHandlers.h"
#include "zpXmlResourceHandler.h"

#include <wx/tooltip.h>

#include <optional>

// Installs a tooltip even for an empty text, so every component carries one.
inline void InstallToolTip(wxWindow* control, const wxString& text)
{
    control->SetToolTip(new wxToolTip(text));
}

// Creates the component of a checked element: reads "label" and "style", creates the toolkit
// control with `create`, installs the tooltip, binds and lists it. Nothing for a failed check.
template <class Component, class Create>
wxObject* CreateLabelledInput(zpXmlResourceHandler& handler, const std::optional<ElementBinding>& binding,
                              zpEComponentKind kind, Create create)
{
    if (!binding)
        return nullptr;
    auto* component = new Component;
    const wxString label = handler.GetText("label");
    const long style = handler.GetStyle("style", 0);
    create(handler, component, label, style);
    InstallToolTip(component, handler.GetText("tooltip"));
    handler.SetupElement(*binding, *component, component);
    handler.RegisterComponent(kind, component, label, binding->endpoint, binding->bit);
    return component;
}
