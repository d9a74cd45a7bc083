#pragma once
// A display-only digit control that shows a number of up to 64 bits joined from one or more
// consecutive wire-out words, on every wire-out update of its first word.

#include "zpCDigitEntry.h"
#include "zpCEventHandler.h"
#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"

class zpCPanelDigitDisplay : public zpCDigitEntry, public zpCEventHandler, public zpCPanelElement
{
public:
    zpCPanelDigitDisplay() = default;

    // Also takes the device's wire width (32 without a device or when it reports none) and
    // subscribes to the wire-out updates of the address.
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;
    uint32_t GetWireWidth() const { return m_wireWidth; }

private:
    // Its callback runs at every update of the device's values.
    bool RunsOnUpdates() const override { return true; }
    void OnWireOut(const Event& event);

    uint32_t m_wireWidth = 32; // 8, 16 or 32
};
