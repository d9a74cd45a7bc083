#pragma once
// An editable digit control whose value goes to the device: after every accepted edit its script
// callback runs, then the value, multiplied by the prescale factor, is written into one or more
// consecutive wire-in words and the wire-ins are sent.

#include "zpCDigitEntry.h"
#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"

class zpCTavrel;

class zpCPanelDigitEntry : public zpCDigitEntry, public zpCPanelElement
{
public:
    zpCPanelDigitEntry() = default;

    // Also takes the device's wire width (32 without a device or when it reports none).
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;
    void SetPrescaleFactor(double factor);
    double GetPrescaleFactor() const { return m_prescaleFactor; }
    uint32_t GetWireWidth() const { return m_wireWidth; }

    // Writes the value under the device lock, when the entry has a device and an endpoint.
    void SendValue();
    // Writes the value; the caller holds the device lock.
    void DoSendValue(zpCTavrel& device);

private:
    void OnValueChanged(wxCommandEvent& event);

    uint32_t m_wireWidth = 32; // 8, 16 or 32
    double m_prescaleFactor = 1.0;

    wxDECLARE_EVENT_TABLE();
};
