#pragma once
// The base of every panel-file element handler. It gives the readers, checks and creation helpers
// (zpCXmlHandlers.h, zpCControlCreation.h) the toolkit's handler services for the element being
// handled, and binds a created component to its endpoint and script function.

#include "zpEComponentKind.h"
#include "zpXmlResource.h"

#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <functional>

class zpCPanel;
class zpCPanelElement;
struct ElementBinding;

class zpXmlResourceHandler : public wxXmlResourceHandler, private WithProfileWindow
{
public:
    explicit zpXmlResourceHandler(zpCProfileHost* window);

    // The toolkit's services for the element being handled, for the shared readers and helpers.
    using wxXmlResourceHandler::GetBool;
    using wxXmlResourceHandler::GetID;
    using wxXmlResourceHandler::GetLong;
    using wxXmlResourceHandler::GetName;
    using wxXmlResourceHandler::GetNode;
    using wxXmlResourceHandler::GetNodeContent;
    using wxXmlResourceHandler::GetNodeText;
    using wxXmlResourceHandler::GetParamNode;
    using wxXmlResourceHandler::GetParamValue;
    using wxXmlResourceHandler::GetParent;
    using wxXmlResourceHandler::GetParentAsWindow;
    using wxXmlResourceHandler::GetPosition;
    using wxXmlResourceHandler::GetStyle;
    using wxXmlResourceHandler::GetText;
    using wxXmlResourceHandler::HasParam;
    using wxXmlResourceHandler::ReportError;
    using wxXmlResourceHandler::ReportParamError;

    // The longest side a panel or component may have, in pixels.
    static constexpr int kLargestSide = 8192;
    // The toolkit's size, each side held to kLargestSide (with an error about the property). No
    // screen shows a larger window, and the window system took about a second per hundred million
    // of its pixels to make one: a size of "3000200", which reads as 3000200 by 3000200, held the
    // program up for seconds.
    wxSize GetSize(const wxString& param = "size", wxWindow* windowToUse = nullptr);

    zpCProfileHost* GetProfileWindow() const { return profileWindow; }
    // The panel frame the element is created in: the parent of the content window that is the
    // element's parent. Null for an element outside a panel.
    zpCPanel* GetPanel() const;
    // The element's attribute "name"; empty when absent (GetName() gives "-1" then).
    wxString GetNameAttribute() const;

    // Binds a component its handler has just created: window name, endpoint and script function.
    void SetupElement(const ElementBinding& binding, zpCPanelElement& element, wxWindow* control);
    // Runs `read` with the readers looking at the properties of a child element (such as one
    // "trigger" entry) instead of the element's own; the element is restored afterwards.
    void ReadChildProperties(wxXmlNode* child, const std::function<void()>& read);
    // Lists the component in the device window's component list.
    void RegisterComponent(zpEComponentKind kind, wxWindow* component, const wxString& label,
                           uint32_t address, uint32_t bit, const wxString& extra = wxString());
};
