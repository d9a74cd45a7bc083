#include "zpCPanelGauge.h"

#include "zpCTavrel.h"

#include <algorithm>

uint32_t GaugeFieldMask(int32_t range, uint32_t bit)
{
    if (range <= 0 || bit >= 32)
        return 0;
    uint64_t ones = 0;
    for (uint32_t rest = static_cast<uint32_t>(range); rest != 0; rest >>= 1)
        ones = ones * 2 + 1;
    return static_cast<uint32_t>((ones << bit) & 0xFFFFFFFFu);
}

void zpCPanelGauge::SetRange(int range)
{
    m_range = range;
    m_fieldMask = hasEndpoint ? GaugeFieldMask(range, bit) : 0;
    wxGauge::SetRange(range);
}

void zpCPanelGauge::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress, uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    SetRange(m_range);
    Subscribe(endpointAddress, WireOutEvent, &zpCPanelGauge::OnWireOut);
}

void zpCPanelGauge::OnWireOut(const Event& event)
{
    const uint32_t word = event.device->GetWireOutValue(static_cast<int32_t>(address));
    zpCGaugeCallbackEvent callbackEvent;
    callbackEvent.device = event.device;
    callbackEvent.value = static_cast<int32_t>((word & m_fieldMask) >> (bit % 32));
    RunScriptCallback(this, "zpCPanelGauge *", &callbackEvent, "zpCGaugeCallbackEvent *");
    if (callbackEvent.preventDefault)
        return;
    // GTK's gauge ignores a value beyond its range, and the field may hold values up to the next
    // power of two: a full field shows a full bar.
    const int value = std::clamp(callbackEvent.value, 0, std::max(GetRange(), 0));
    // The toolkit lays the bar out and draws it again for every value it is given, also for the
    // one it shows.
    if (value != GetValue())
        SetValue(value);
}
