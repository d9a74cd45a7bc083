/*
 * Shows a number gathered from the device's wire-out words. SetEndpoint must run first: it stores
 * the wire width and subscribes, and OnWireOut then builds the value on each event.
 */
#include "zpCPanelDigitDisplay.h"

#include "zpCTavrel.h"
#include "zpDigitWireWords.h"

void zpCPanelDigitDisplay::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress,
                                       uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    m_wireWidth = DigitWireLayout::EffectiveWidth(holder.HasDevice() ? holder.Lock()->GetWireWidth() : 0);
    // Only the first word is subscribed: the others come from the same update's cache.
    Subscribe(endpointAddress, WireOutEvent, &zpCPanelDigitDisplay::OnWireOut);
}

void zpCPanelDigitDisplay::OnWireOut(const Event& event)
{
    const DigitWireLayout layout =
        DigitWireLayout::Make(address, bit, static_cast<int32_t>(m_wireWidth), GetModel().GetDigitMask());
    zpCDigitDisplayCallbackEvent callbackEvent;
    callbackEvent.device = event.device;
    callbackEvent.value = static_cast<int64_t>(AssembleDigitValue(
        layout, [&event](int32_t endpoint) { return event.device->GetWireOutValue(endpoint); }));
    // The script runs before the display changes: the value shown is the one left in the event,
    // and preventDefault, also set for a stopped or failed script, keeps the old number.
    RunScriptCallback(this, "zpCPanelDigitDisplay *", &callbackEvent, "zpCDigitDisplayCallbackEvent *");
    if (!callbackEvent.preventDefault)
        SetValue(callbackEvent.value);
}
