#pragma once
// A lamp that shows one bit of a wire-out: bright in its colour while the bit is 1, a dim shade of
// the same colour while it is 0, with an optional label beside, above or below it.

#include "zpCDrawingTiles.h"
#include "zpCEventHandler.h"
#include "zpCPanelElement.h"
#include "zpCScriptEvents.h"
#include "zpDisplayPaintKeys.h"
#include "zpTCachedAttributes.h"

#include <wx/control.h>

#include <optional>

class wxDC;

class zpCPanelLED : public zpTCachedAttributes<wxControl, zpCPanelLED>,
                    public zpCEventHandler,
                    public zpCPanelElement
{
public:
    // Scripts pass any integer here: with its own underlying type every one is a value of the
    // enumeration, not undefined behaviour.
    enum LabelAlignment : int
    {
        AlignLeft = 0,
        AlignRight = 1,
        AlignTop = 2,
        AlignBottom = 3
    };
    enum Shape
    {
        Round = 1,
        Square = 2
    };

    zpCPanelLED() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    // The off colour is the colour with each channel divided by 3. Does not repaint.
    void SetColor(const wxColour& colour);
    void SetAlignment(LabelAlignment alignment);
    // An equal state repaints only what changed around the lamp since it was painted.
    void SetLEDState(bool on);
    bool GetLEDState() const { return m_state; }
    void SetLabel(const wxString& label) override;
    // The label is measured in the control's font: a new one lays the lamp and label out anew.
    bool SetFont(const wxFont& font) override;
    void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit) override;
    // A display draws no focus and has no keys: the toolkit's default for a control would give it a
    // Tab stop that shows nothing.
    bool AcceptsFocus() const override { return false; }

    const wxColour& GetOnColor() const { return m_onColour; }
    const wxColour& GetOffColor() const { return m_offColour; }
    Shape GetShape() const { return m_shape; }
    LabelAlignment GetAlignment() const { return m_alignment; }
    int GetDiameter() const { return CurrentLayout().diameter; }
    wxPoint GetLampCentre() const { return CurrentLayout().centre; }
    wxPoint GetLabelPosition() const { return CurrentLayout().labelPosition; }

    // Draws the whole control, as a paint without tiles does; tests draw into a bitmap.
    void Draw(wxDC& dc);
    // The pixels the lamp may touch, which a change of state repaints.
    wxRect GetLampArea() const;

private:
    // Its callback runs at every update of the device's values.
    bool RunsOnUpdates() const override { return true; }
    // Where the lamp and the label go in the client area.
    struct Layout
    {
        int diameter = 0;
        wxPoint labelPosition;
        wxPoint centre;
    };
    // Measured when first asked for after a change of label, side or size: a panel's LEDs are
    // made, labelled and sized one call after the other, most of them on panels that stay hidden.
    const Layout& CurrentLayout() const;
    // Lays the lamp and the label out anew; an alignment of no side keeps where they were.
    void ComputeLayout(Layout& layout) const;
    void InvalidateLayout() { m_layoutStale = true; }
    // Defined with the other display components' keys.
    zpLEDPaintKey CurrentPaintKey() const;
    // The background and the lamp; the label comes after.
    void DrawBody(wxDC& dc);
    void DrawLabel(wxDC& dc);
    zpTTileKey BodyKey(const wxColour& background) const;
    wxRect LabelInk(cairo_t* paint);
    // The label's ink as last measured, all of the control while it is not measured for the label
    // and font, nothing without a label.
    wxRect KnownLabelInk() const;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnWireOut(const Event& event);

    wxColour m_onColour{255, 0, 0};
    wxColour m_offColour{85, 0, 0};
    Shape m_shape = Round;
    LabelAlignment m_alignment = AlignLeft;
    bool m_state = false;
    mutable Layout m_layout;
    mutable bool m_layoutStale = true;
    // What the screen shows: the key of the last paint of the whole control, nothing while a
    // partial paint of another state may have left a mix.
    std::optional<zpLEDPaintKey> m_painted;
    // The label's ink and the label and font it was measured for.
    wxRect m_labelInk;
    wxString m_inkLabel;
    wxFont m_inkFont;

    static constexpr int HorizontalLabelGap = 3;
    static constexpr int VerticalLabelGap = 1;

    wxDECLARE_EVENT_TABLE();
};
