#pragma once
// One nibble of a wire-out shown as a single large hexadecimal digit, with an optional label
// under it.

#include "zpCDrawingTiles.h"
#include "zpCEventHandler.h"
#include "zpCPanelElement.h"
#include "zpCPixelHeightFont.h"
#include "zpCScriptEvents.h"
#include "zpDisplayPaintKeys.h"
#include "zpTCachedAttributes.h"

#include <wx/control.h>

#include <functional>
#include <optional>

class wxDC;

class zpCPanelHexDisplay : public zpTCachedAttributes<wxControl, zpCPanelHexDisplay>,
                           public zpCEventHandler,
                           public zpCPanelElement
{
public:
    zpCPanelHexDisplay() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    // Keeps the low four bits; repaints the digit when it changes, and an equal digit repaints
    // only what changed around it since it was painted.
    void SetValue(uint32_t value);
    uint32_t GetValue() const { return m_value; }
    // Does not repaint.
    void SetColor(const wxColour& colour) { m_colour = colour; }
    const wxColour& GetColor() const { return m_colour; }
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;
    // A display draws no focus and has no keys: the toolkit's default for a control would give it a
    // Tab stop that shows nothing.
    bool AcceptsFocus() const override { return false; }

    // Draws the whole control, as a paint without tiles does; tests draw into a bitmap.
    void Draw(wxDC& dc);

private:
    // Its callback runs at every update of the device's values.
    bool RunsOnUpdates() const override { return true; }
    // Where the label and the digit go, from the extents measured on a DC.
    struct Placement
    {
        int digitHeight; // the height the digit is centred in, above the label
        wxPoint labelAt;
        wxPoint digitAt;
    };
    // Defined with the other display components' keys.
    zpHexDisplayPaintKey CurrentPaintKey() const;
    // The character of the nibble shown.
    char ShownDigit() const;
    // The label's extent in the font, measured on the DC when the label or the font changed.
    wxSize LabelExtent(const std::function<wxDC&()>& dc, const wxString& label, const wxFont& font);
    // Asks for the DC only when something is to be measured.
    Placement Place(const std::function<wxDC&()>& dc);
    void DrawFrame(wxDC& dc);
    void DrawLabel(wxDC& dc, const Placement& placement);
    void DrawDigit(wxDC& dc, const Placement& placement);
    // Draws with a tile of the frame and the digit; false when the paint must draw everything.
    bool PaintWithTile(cairo_t* paint, const std::function<wxDC&()>& measuring);
    void OnPaint(wxPaintEvent& event);
    void OnWireOut(const Event& event);

    wxColour m_colour{200, 0, 0};
    uint32_t m_value = 0;
    zpCPixelHeightFont m_digitFont{wxFONTWEIGHT_BOLD};
    wxString m_measuredLabel;
    wxFont m_measuredLabelFont;
    wxSize m_labelExtent;
    // What the screen shows: the key of the last paint of the whole control, nothing while a
    // partial paint of another look may have left a mix.
    std::optional<zpHexDisplayPaintKey> m_painted;
    // The pixels any digit may touch and the label's ink, for the font and placement they were
    // measured for.
    wxRect m_digitArea;
    wxRect m_labelInk;
    wxSize m_inkClient;
    int m_inkDigitHeight = 0;
    wxString m_inkDigitFont;
    wxString m_inkLabel;
    wxFont m_inkLabelFont;

    wxDECLARE_EVENT_TABLE();
};
