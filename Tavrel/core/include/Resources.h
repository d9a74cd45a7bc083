#pragma once
// Loading of the built-in XML resources and typed lookup of the controls they name. Every
// function gives a usable object or throws Resources::Exception naming the resource or the
// control, so window constructors never go on with a missing or mistyped control.

#include <functional>
#include <stdexcept>

#include <wx/intl.h>
#include <wx/string.h>
#include <wx/window.h>

class wxXmlResource;
class wxPanel;
class wxDialog;

namespace Resources
{

class Exception : public std::runtime_error
{
public:
    explicit Exception(const wxString& message);
};

// The toolkit's global resource object; throws "Resources not available." when there is none.
// The first call runs the loading put off with LoadOnFirstUse.
wxXmlResource* GetXmlResource();

// Puts the reading of resource files off until a window first asks for a resource: `load` runs
// once, at the next call of the functions here, instead of at start-up where most of the
// resources' windows are never opened.
void LoadOnFirstUse(std::function<void()> load);

void LoadPanel(wxPanel* panel, wxWindow* parent, const char* name);
void LoadDialog(wxDialog* dialog, wxWindow* parent, const char* name);

// Untyped halves of the templates below, kept out of line.
wxObject* LoadObjectOfClass(wxWindow* parent, const char* name, const wxString& className);
wxWindow* FindControl(wxWindow* parent, const char* name);
[[noreturn]] void ThrowNotOfClass(const char* name, const wxString& className);
[[noreturn]] void ThrowControlNotOfType(const char* name, const wxString& className);

template <typename T> T* LoadObject(wxWindow* parent, const char* name)
{
    const wxString className = wxCLASSINFO(T)->GetClassName();
    wxObject* object = LoadObjectOfClass(parent, name, className);
    // Checked before the cast: the toolkit's cast macro casts first and checks after.
    if (!object->IsKindOf(wxCLASSINFO(T)))
        ThrowNotOfClass(name, className);
    return static_cast<T*>(object);
}

template <typename T> T* GetControl(wxWindow* parent, const char* name)
{
    wxWindow* control = FindControl(parent, name);
    if constexpr (std::is_same_v<T, wxWindow>)
    {
        return control;
    }
    else
    {
        if (!control->IsKindOf(wxCLASSINFO(T)))
            ThrowControlNotOfType(name, wxCLASSINFO(T)->GetClassName());
        return static_cast<T*>(control);
    }
}

} // namespace Resources
