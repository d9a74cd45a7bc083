#pragma once
// What the paint of each owner-drawn display component reads, gathered in one place. A component
// keeps the key of what its last paint put on the screen; an update cycle that brings the value
// the component shows already repaints it only when its current key differs from that one, so a
// script's change of a setting shows at the next cycle while an unchanged display costs a
// comparison. Whatever a paint comes to read must come into its key here, the appearance too.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

// Whether the dark appearance is in effect, as the paints pick their colour pairs by it.
bool IsDarkAppearanceForPaint();

// The LED's lamp and label. A new lamp colour or label alignment shows from the next paint on
// and does not repaint by itself, so the lamp's colours and place are compared only where a
// change of state repaints the lamp alone.
struct zpLEDPaintKey
{
    wxSize client;
    wxString label;
    wxFont font;
    wxColour background;
    wxColour text;
    bool dark = false;
    // Set by the alignment, the label and the size.
    wxPoint labelPosition;
    wxRect lampArea;

    // Everything but the lamp's place and colours: what an update cycle compares.
    bool SameSurroundings(const zpLEDPaintKey& other) const;
    // The surroundings and the lamp's place: a change of state may repaint the lamp alone.
    bool operator==(const zpLEDPaintKey& other) const;
};

// The hex display's frame and label; its digit's colour shows from the next paint on and does
// not repaint by itself, and the digit is compared by the value.
struct zpHexDisplayPaintKey
{
    wxSize client;
    wxString label;
    wxFont font;
    wxColour background;
    wxColour frame;
    wxColour text;
    bool dark = false;

    bool operator==(const zpHexDisplayPaintKey& other) const;
};

// The digit control: the number and how it is written, the range it is checked against (which
// picks the background and the tool tip), the hover and selection look, the size the cells are
// laid out for, the system font the digits are drawn in, the enabled state and the appearance.
struct zpDigitEntryPaintKey
{
    int64_t value = 0;
    int64_t lowerLimit = 0;
    int64_t upperLimit = 0;
    int32_t radix = 0;
    int32_t decimalPointLocation = 0;
    int fadeLevel = 0;
    bool selectionShown = false;
    int selectedPosition = 0;
    wxSize client;
    wxFont systemFont;
    bool enabled = false;
    bool dark = false;

    bool operator==(const zpDigitEntryPaintKey& other) const;
    bool operator!=(const zpDigitEntryPaintKey& other) const { return !(*this == other); }
};
