/*
 * Gives access to the toolkit's XML resources and turns failed loads and lookups into an
 * Exception, so callers need not test for null. The loaders go through GetXmlResource, which first
 * runs the load registered with LoadOnFirstUse, if one is waiting. FindControl searches windows
 * that are already built and does not trigger that load. Names are taken as UTF-8 throughout.
 */
#include "Resources.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <utility>

namespace Resources
{

Exception::Exception(const wxString& message) : std::runtime_error(message.utf8_string()) {}

namespace
{
// A function-local static is built at its first use, so a load can be registered even while other
// files' globals are still being initialised.
std::function<void()>& PendingLoad()
{
    static std::function<void()> pending;
    return pending;
}
} // namespace

wxXmlResource* GetXmlResource()
{
    wxXmlResource* resource = wxXmlResource::Get();
    if (!resource)
        throw Exception(_("Resources not available."));
    // Taken out first: the loading may ask for the resource object itself.
    if (const std::function<void()> load = std::exchange(PendingLoad(), nullptr))
        load();
    return resource;
}

// Holds one load only: a second call before the first use replaces the earlier one. A load that
// throws is not tried again, because it was taken out before it ran.
void LoadOnFirstUse(std::function<void()> load)
{
    PendingLoad() = std::move(load);
}

void LoadPanel(wxPanel* panel, wxWindow* parent, const char* name)
{
    if (!GetXmlResource()->LoadPanel(panel, parent, wxString::FromUTF8(name)))
        throw Exception(wxString::Format(_("Failed to load the panel \"%s\" from the resources."), name));
}

void LoadDialog(wxDialog* dialog, wxWindow* parent, const char* name)
{
    if (!GetXmlResource()->LoadDialog(dialog, parent, wxString::FromUTF8(name)))
        throw Exception(wxString::Format(_("Failed to load the dialog \"%s\" from the resources."), name));
}

wxObject* LoadObjectOfClass(wxWindow* parent, const char* name, const wxString& className)
{
    wxObject* object = GetXmlResource()->LoadObject(parent, wxString::FromUTF8(name), className);
    if (!object)
        throw Exception(wxString::Format(_("Failed to load %s \"%s\" from the resources."), className, name));
    return object;
}

void ThrowNotOfClass(const char* name, const wxString& className)
{
    throw Exception(wxString::Format(_("Resource object \"%s\" is not a %s"), name, className));
}

void ThrowControlNotOfType(const char* name, const wxString& className)
{
    throw Exception(wxString::Format(_("Control \"%s\" is not of type %s"), name, className));
}

namespace
{

// Depth first, the window itself before its children; child dialogs and frames are other
// windows' business and are not searched.
wxWindow* FindById(wxWindow* window, int id)
{
    if (window->GetId() == id)
        return window;
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        if (wxWindow* found = FindById(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

wxWindow* FindControl(wxWindow* parent, const char* name)
{
    // A null parent and an unknown name both end in the exception below. GetXRCID gives a name it
    // has not met a new id, which no existing window carries.
    wxWindow* found = parent ? FindById(parent, wxXmlResource::GetXRCID(wxString::FromUTF8(name))) : nullptr;
    if (!found)
        throw Exception(wxString::Format(_("Control \"%s\" not found in the resources."), name));
    return found;
}

} // namespace Resources
