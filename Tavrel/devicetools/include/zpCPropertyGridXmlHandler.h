#pragma once
// XML-resource handler for wxPropertyGrid, which the toolkit's own handlers lack in this
// version. A grid object may hold property objects (nested for children), each of class
// wxPropertyCategory, wxStringProperty, wxLongStringProperty, wxIntProperty, wxUIntProperty,
// wxFloatProperty or wxBoolProperty, with a name attribute and optional label and value.

#include <wx/xrc/xmlres.h>

class wxPGProperty;
class wxPropertyGrid;

class zpCPropertyGridXmlHandler : public wxXmlResourceHandler
{
public:
    zpCPropertyGridXmlHandler();

    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    void AddProperties(wxPropertyGrid* grid, wxPGProperty* parent, wxXmlNode* node);
};
