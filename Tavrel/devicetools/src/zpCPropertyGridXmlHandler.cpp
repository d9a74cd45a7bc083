/*
 * Builds a wxPropertyGrid from an XRC resource. DoCreateResource creates the grid and hands its
 * node to AddProperties, which walks the nested object nodes recursively, so that the nesting in
 * the XML becomes the nesting of the properties. Property classes are resolved by name in
 * MakeProperty, and an unknown one is reported instead of stopping the load.
 */
#include "zpCPropertyGridXmlHandler.h"

#include "IdleEvents.h"

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/xml/xml.h>

namespace
{

// Looks only at direct children and takes the first element of that name. The found flag tells an
// empty element from an absent one, as both give an empty string.
wxString ChildText(wxXmlNode* node, const char* name, bool& found)
{
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
        {
            found = true;
            return child->GetNodeContent();
        }
    found = false;
    return wxString();
}

// A new property of the object's class, or null for a class this handler does not know.
wxPGProperty* MakeProperty(const wxString& className, const wxString& label, const wxString& name)
{
    // A category is a wxPGProperty as well, so it takes the same path and can hold the objects
    // nested in it. Supporting a further class means adding a branch to this chain.
    if (className == "wxPropertyCategory")
        return new wxPropertyCategory(label, name);
    if (className == "wxStringProperty")
        return new wxStringProperty(label, name);
    if (className == "wxLongStringProperty")
        return new wxLongStringProperty(label, name);
    if (className == "wxIntProperty")
        return new wxIntProperty(label, name);
    if (className == "wxUIntProperty")
        return new wxUIntProperty(label, name);
    if (className == "wxFloatProperty")
        return new wxFloatProperty(label, name);
    if (className == "wxBoolProperty")
        return new wxBoolProperty(label, name);
    return nullptr;
}

} // namespace

zpCPropertyGridXmlHandler::zpCPropertyGridXmlHandler()
{
    // Registers the style names, so that GetStyle can translate them when they appear in a
    // resource's style element.
    XRC_ADD_STYLE(wxPG_AUTO_SORT);
    XRC_ADD_STYLE(wxPG_HIDE_CATEGORIES);
    XRC_ADD_STYLE(wxPG_ALPHABETIC_MODE);
    XRC_ADD_STYLE(wxPG_BOLD_MODIFIED);
    XRC_ADD_STYLE(wxPG_SPLITTER_AUTO_CENTER);
    XRC_ADD_STYLE(wxPG_TOOLTIPS);
    XRC_ADD_STYLE(wxPG_HIDE_MARGIN);
    XRC_ADD_STYLE(wxPG_STATIC_SPLITTER);
    XRC_ADD_STYLE(wxPG_STATIC_LAYOUT);
    XRC_ADD_STYLE(wxPG_LIMITED_EDITING);
    XRC_ADD_STYLE(wxPG_DEFAULT_STYLE);
    AddWindowStyles();
}

bool zpCPropertyGridXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "wxPropertyGrid");
}

wxObject* zpCPropertyGridXmlHandler::DoCreateResource()
{
    // Uses the instance the caller supplied, if there is one, and otherwise makes a new one. That
    // is why the window is created in a second step with Create.
    XRC_MAKE_INSTANCE(grid, wxPropertyGrid)
    grid->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", wxPG_DEFAULT_STYLE),
                 GetName());
    SetupWindow(grid);
    // The grid handles idle events itself: it deletes the editors and properties it put off
    // deleting, and catches focus changes it was not told of.
    MarkForIdleEvents(grid);
    // The null parent marks the top level: these properties are appended to the grid itself.
    AddProperties(grid, nullptr, m_node);
    return grid;
}

void zpCPropertyGridXmlHandler::AddProperties(wxPropertyGrid* grid, wxPGProperty* parent, wxXmlNode* node)
{
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        // Passes over elements such as label and value, which ChildText reads for the property
        // they belong to.
        if (!IsObjectNode(child))
            continue;
        const wxString className = child->GetAttribute("class");
        const wxString name = child->GetAttribute("name");
        bool hasLabel = false, hasValue = false;
        const wxString label = ChildText(child, "label", hasLabel);
        const wxString value = ChildText(child, "value", hasValue);

        // The name serves as label only if the label element is absent; an empty label element
        // gives an empty label.
        wxPGProperty* property = MakeProperty(className, hasLabel ? label : name, name);
        if (!property)
        {
            ReportError(child, wxString::Format("unknown property class \"%s\"", className));
            // Skips the objects nested in the unknown one too, since the recursion below is not
            // reached.
            continue;
        }
        // The grid takes ownership of the property here, so nothing in this function deletes it.
        if (parent)
            grid->AppendIn(parent, property);
        else
            grid->Append(property);
        // Without a value element the property keeps the default value of its class.
        if (hasValue)
            property->SetValueFromString(value);
        AddProperties(grid, property, child);
    }
}
