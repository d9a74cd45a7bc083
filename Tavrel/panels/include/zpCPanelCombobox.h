#pragma once
// A read-only drop-down list of texts, each with an integer value; the chosen entry's value is
// written as a field of one wire-in, as wide as the largest value needs.

#include "zpCPanelElement.h"

#include <wx/combobox.h>

#include <cstdint>

class zpCPanelCombobox : public wxComboBox, public zpCPanelElement
{
public:
    zpCPanelCombobox() = default;

    // Always a read-only drop-down list with an empty text; the style is not used.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;

    // Appends an entry unless the value is outside 0 .. 2^n - 1, n being the device's wire width
    // above the bit (at most 16); widens the field for it. Writes nothing.
    void AddItem(const wxString& label, int value);
    // The value of the entry at that index.
    int GetValue(unsigned int index) const;
    using wxComboBox::GetValue;
    int GetMaxValue() const { return maxValue; }

    void OnSelect(wxCommandEvent& event);

protected:
    // Clear and Delete: the field shrinks with the entries.
    void DoClear() override;
    void DoDeleteOneItem(unsigned int index) override;

private:
    int64_t ValueLimit();
    void ResizeField();

    int maxValue = 0;

    wxDECLARE_EVENT_TABLE();
};
