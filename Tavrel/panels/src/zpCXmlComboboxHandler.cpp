#include "zpCXmlComboboxHandler.h"

#include "zpCControlCreation.h"
#include "zpCPanelCombobox.h"
#include "zpCXmlInputHandler.h"

#include <wx/xml/xml.h>

#include <limits>

namespace
{
// The whole text as a decimal integer; anything else (a sign alone, "0x10", "1a", a number
// beyond 32 bits) gives -1, which no entry accepts.
int ParseItemValue(const wxString& text)
{
    long long value = 0;
    if (!text.ToLongLong(&value, 10) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(value);
}
} // namespace

wxObject* zpCXmlComboboxHandler::DoCreateResource()
{
    const std::optional<ElementBinding> binding = GetElementBinding(*this);
    if (!binding)
        return nullptr;
    auto* combobox = new zpCPanelCombobox;
    // Read, as every element's style is; a read-only list whatever it says.
    const long style = GetStyle("style", 0);
    CreateComboboxControl(*this, combobox, style);
    InstallToolTip(combobox, GetText("tooltip"));
    SetupElement(*binding, *combobox, combobox);
    if (wxXmlNode* options = GetParamNode("options"))
        for (wxXmlNode* item = options->GetChildren(); item; item = item->GetNext())
            if (item->GetType() == wxXML_ELEMENT_NODE && item->GetName() == "item")
                combobox->AddItem(item->GetNodeContent(), ParseItemValue(item->GetAttribute("value", "0")));
    // Shown selected, not written. An empty list has no entry 0 to select.
    if (combobox->GetCount() > 0)
        combobox->SetSelection(0);
    RegisterComponent(zpCOMPONENT_COMBOBOX, combobox, wxString(), binding->endpoint, binding->bit);
    return combobox;
}

bool zpCXmlComboboxHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "zpCombobox");
}
