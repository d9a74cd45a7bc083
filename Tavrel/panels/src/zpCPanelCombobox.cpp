#include "zpCPanelCombobox.h"

#include "zpCInputAction.h"
#include "zpCPanel.h"
#include "zpCTavrel.h"

#include <algorithm>

bool zpCPanelCombobox::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                              long)
{
    return wxComboBox::Create(parent, id, wxString(), position, size, 0, nullptr,
                              wxCB_DROPDOWN | wxCB_READONLY);
}

void zpCPanelCombobox::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress, uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    // A bit of 32 or more owns no bits of the word.
    ResizeField();
}

int64_t zpCPanelCombobox::ValueLimit()
{
    if (!device.HasDevice())
        return 65536;
    // Without the lock: a script adding entries runs under it already, and the width does not
    // change while the device is open.
    auto* panel = dynamic_cast<zpCPanel*>(wxGetTopLevelParent(this));
    zpCTavrel* unlocked = panel ? panel->GetDeviceForScript() : nullptr;
    if (!unlocked)
        return 65536;
    // A bit at or above the wire width leaves room for the value 0 only.
    const int64_t bits = std::clamp<int64_t>(int64_t{unlocked->GetWireWidth()} - bit, 0, 16);
    return int64_t{1} << bits;
}

void zpCPanelCombobox::AddItem(const wxString& label, int value)
{
    if (value < 0 || value >= ValueLimit())
        return;
    Append(label, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
    if (value > maxValue)
    {
        maxValue = value;
        ResizeField();
    }
}

int zpCPanelCombobox::GetValue(unsigned int index) const
{
    return static_cast<int>(reinterpret_cast<intptr_t>(GetClientData(index)));
}

void zpCPanelCombobox::ResizeField()
{
    mask = FieldMaskFor(maxValue, bit);
}

void zpCPanelCombobox::DoClear()
{
    wxComboBox::DoClear();
    maxValue = 0;
    ResizeField();
}

void zpCPanelCombobox::DoDeleteOneItem(unsigned int index)
{
    wxComboBox::DoDeleteOneItem(index);
    maxValue = 0;
    for (unsigned int i = 0; i < GetCount(); ++i)
        maxValue = std::max(maxValue, GetValue(i));
    ResizeField();
}

void zpCPanelCombobox::OnSelect(wxCommandEvent& event)
{
    RunInputAction(*this, this, "zpCPanelCombobox *",
                   [&](zpCTavrel& locked)
                   {
                       // The script may have changed the selection.
                       const int selection = GetSelection();
                       if (selection == wxNOT_FOUND)
                           return;
                       const uint32_t value = ShiftIntoField(
                           static_cast<uint32_t>(GetValue(static_cast<unsigned>(selection))), bit);
                       locked.SetWireInValue(static_cast<int32_t>(address), value, mask);
                       locked.UpdateWireIns();
                   });
    event.Skip();
}

// The handlers, at the end so the formatter leaves the table alone.
// clang-format off
wxBEGIN_EVENT_TABLE(zpCPanelCombobox, wxComboBox)
    EVT_COMBOBOX(wxID_ANY, zpCPanelCombobox::OnSelect)
wxEND_EVENT_TABLE()
