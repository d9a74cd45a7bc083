#pragma once
// A slider that writes its position as a field of one wire-in: the field starts at the element's
// bit and is as wide as the range maximum needs.

#include "zpCPanelElement.h"

#include <wx/slider.h>

#include <cstdint>

class zpCPanelSlider : public wxSlider, public zpCPanelElement
{
public:
    zpCPanelSlider() = default;

    // Also resizes the field for the new maximum; writes nothing.
    void SetRange(int minValue, int maxValue) override;
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;

    // Writes the current position without a script call; once, after the panel file bound it.
    void SendValue();

    uint32_t GetFieldMask() const { return fieldMask; }

    void OnScroll(wxScrollEvent& event);

private:
    void Write(zpCTavrel& device);

    uint32_t fieldMask = 1;

    wxDECLARE_EVENT_TABLE();
};
