#include "zpCPanelSlider.h"

#include "zpCInputAction.h"
#include "zpCTavrel.h"

void zpCPanelSlider::SetRange(int minValue, int maxValue)
{
    wxSlider::SetRange(minValue, maxValue);
    fieldMask = FieldMaskFor(maxValue, bit);
}

void zpCPanelSlider::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress, uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    // Only the field moves with the bit: the toolkit's range was set at creation, and setting it
    // again makes the native slider recompute its adjustment and style for nothing.
    fieldMask = FieldMaskFor(GetMax(), bit);
}

void zpCPanelSlider::SendValue()
{
    if (!device.HasDevice() || !hasEndpoint)
        return;
    Write(*device.Lock());
}

void zpCPanelSlider::OnScroll(wxScrollEvent& event)
{
    RunInputAction(*this, this, "zpCPanelSlider *", [&](zpCTavrel& locked) { Write(locked); });
    event.Skip();
}

void zpCPanelSlider::Write(zpCTavrel& locked)
{
    // A negative position goes out as the low bits of its two's complement.
    const uint32_t value = ShiftIntoField(static_cast<uint32_t>(GetValue()), bit);
    locked.SetWireInValue(static_cast<int32_t>(address), value, fieldMask);
    locked.UpdateWireIns();
}

// The handlers, at the end so the formatter leaves the table alone.
// clang-format off
wxBEGIN_EVENT_TABLE(zpCPanelSlider, wxSlider)
    EVT_SCROLL(zpCPanelSlider::OnScroll)
wxEND_EVENT_TABLE()
