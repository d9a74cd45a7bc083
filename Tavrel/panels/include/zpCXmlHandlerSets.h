#pragma once
// The two handler sets of a panel file, each added in its fixed order. A component's handler
// takes its place in AddComponentHandlers (zpCXmlHandlerSets.cpp); the loader itself never changes.

#include <wx/string.h>

class wxXmlResource;
class zpCProfileHost;

// The profile element and the script elements, processed before any panel.
void AddScriptHandlers(wxXmlResource& resource, zpCProfileHost* window, const wxString& profileDirectory);
// The panel, its components and the load-time actions.
void AddComponentHandlers(wxXmlResource& resource, zpCProfileHost* window);
