/*
 * Sends the number typed into a digit entry to the device's wire-in words. A change by the user
 * passes through the script callback first, while SendValue sends without asking it; both end in
 * DoSendValue, which needs the device already locked.
 */
#include "zpCPanelDigitEntry.h"

#include "zpCTavrel.h"
#include "zpDigitWireWords.h"

#include <wx/log.h>

wxBEGIN_EVENT_TABLE(zpCPanelDigitEntry, zpCDigitEntry)
    EVT_COMMAND(wxID_ANY, EVT_DIGIT_ENTRY_CHANGED, zpCPanelDigitEntry::OnValueChanged) wxEND_EVENT_TABLE()

        void zpCPanelDigitEntry::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress,
                                             uint32_t endpointBit)
{
    zpCPanelElement::SetEndpoint(holder, endpointAddress, endpointBit);
    m_wireWidth = DigitWireLayout::EffectiveWidth(holder.HasDevice() ? holder.Lock()->GetWireWidth() : 0);
}

void zpCPanelDigitEntry::SetPrescaleFactor(double factor)
{
    // The accepted range is 0.5 to 2.0, both ends included.
    wxASSERT_MSG(factor >= 0.5, "prescale factor too small");
    wxASSERT_MSG(factor <= 2.0, "prescale factor too big");
    m_prescaleFactor = factor;
}

void zpCPanelDigitEntry::SendValue()
{
    if (!hasEndpoint || !device.HasDevice())
        return;
    zpCTavrelMT::LockedDevice locked = device.Lock();
    DoSendValue(*locked);
}

void zpCPanelDigitEntry::DoSendValue(zpCTavrel& target)
{
    // An entry of 1000 with a factor of 0.5 goes out as 500.
    const double scaled = static_cast<double>(GetValue()) * m_prescaleFactor;
    // 2^63 is exact as a double; NaN fails both comparisons and is refused too.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
    {
        wxLogError(_("Value out of range after applying prescale factor %g"), m_prescaleFactor);
        return;
    }
    const DigitWireLayout layout =
        DigitWireLayout::Make(address, bit, static_cast<int32_t>(m_wireWidth), GetModel().GetDigitMask());
    // All words are set before the single update, so a value split over several words goes out
    // together.
    for (const DigitWireWrite& write : SplitDigitValue(layout, TruncateProductToInt64(scaled)))
        target.SetWireInValue(write.endpoint, write.value, write.mask);
    target.UpdateWireIns();
}

void zpCPanelDigitEntry::OnValueChanged(wxCommandEvent&)
{
    if (!device.HasDevice())
        return;
    // One lock spans the callback and the send, so no other holder of the lock comes between them.
    zpCTavrelMT::LockedDevice locked = device.Lock();
    zpCCallbackEvent callbackEvent;
    callbackEvent.device = locked.get();
    RunScriptCallback(this, "zpCPanelDigitEntry *", &callbackEvent, "zpCCallbackEvent *");
    // The callback runs even without an endpoint; only the send needs one.
    if (hasEndpoint && !callbackEvent.preventDefault)
        DoSendValue(*locked);
}
