#pragma once
// A progress bar that shows a bit field of a wire-out: the field starts at the element's bit and
// is as wide as the gauge's range needs.

#include "zpCEventHandler.h"
#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"

#include <wx/gauge.h>

// (2^n - 1) << bit kept to 32 bits, n the bit length of the range; 0 for a range of 0 or below.
uint32_t GaugeFieldMask(int32_t range, uint32_t bit);

class zpCPanelGauge : public wxGauge, public zpCEventHandler, public zpCPanelElement
{
public:
    zpCPanelGauge() = default;

    // Stores the range and recomputes the field mask (0 without an endpoint), then gives the
    // range to the toolkit gauge.
    void SetRange(int range) override;
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;

    uint32_t GetFieldMask() const { return m_fieldMask; }

private:
    // Its callback runs at every update of the device's values.
    bool RunsOnUpdates() const override { return true; }
    void OnWireOut(const Event& event);

    uint32_t m_fieldMask = 0;
    int32_t m_range = 0;
};
