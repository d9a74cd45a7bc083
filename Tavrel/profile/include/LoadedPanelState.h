#pragma once
// A panel window's geometry and visibility, carried across a reload of its profile in memory.

#include <wx/toplevel.h>

#include <string>
#include <unordered_map>

class LoadedPanelState : public wxTopLevelWindowBase::GeometrySerializer
{
public:
    LoadedPanelState() = default;
    LoadedPanelState(LoadedPanelState&&) = default;
    LoadedPanelState& operator=(LoadedPanelState&&) = default;

    // Stores the value under the name (replacing an earlier one); always succeeds.
    bool SaveField(const wxString& name, int value) const override;
    // False, leaving the value alone, for a name never saved.
    bool RestoreField(const wxString& name, int* value) override;

    bool shown = false;

private:
    // SaveField is const in the toolkit's interface.
    mutable std::unordered_map<std::wstring, int> m_fields;
};
