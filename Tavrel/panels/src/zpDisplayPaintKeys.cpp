/*
 * Each CurrentPaintKey collects into one value the state its control is painted from: size, text,
 * fonts, colours, dark mode and, for the digit entry, what its model holds. Comparing an earlier
 * key with a fresh one tells whether any of that state has changed. A key notices only what it
 * collects, so further state that affects the painting has to go into the key, its CurrentPaintKey
 * and its comparison together.
 */
#include "zpDisplayPaintKeys.h"

#include "ThemeColors.h"
#include "zpCDigitEntry.h"
#include "zpCPanelHexDisplay.h"
#include "zpCPanelLED.h"

#include <wx/settings.h>

bool IsDarkAppearanceForPaint()
{
    return wxSystemSettings::GetAppearance().IsDark();
}

bool zpLEDPaintKey::SameSurroundings(const zpLEDPaintKey& other) const
{
    // Leaves out labelPosition and lampArea, so two keys that differ only in where the label or
    // the lamp sits still have the same surroundings.
    return client == other.client && label == other.label && font == other.font &&
           background == other.background && text == other.text && dark == other.dark;
}

bool zpLEDPaintKey::operator==(const zpLEDPaintKey& other) const
{
    return SameSurroundings(other) && labelPosition == other.labelPosition && lampArea == other.lampArea;
}

zpLEDPaintKey zpCPanelLED::CurrentPaintKey() const
{
    // The braces fill the key by position: the two neighbouring colours could be swapped without a
    // compile error.
    return zpLEDPaintKey{GetClientSize(),
                         GetLabel(),
                         GetFont(),
                         GetBackgroundColour(),
                         wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT),
                         IsDarkAppearanceForPaint(),
                         CurrentLayout().labelPosition,
                         GetLampArea()};
}

bool zpHexDisplayPaintKey::operator==(const zpHexDisplayPaintKey& other) const
{
    return client == other.client && label == other.label && font == other.font &&
           background == other.background && frame == other.frame && text == other.text && dark == other.dark;
}

zpHexDisplayPaintKey zpCPanelHexDisplay::CurrentPaintKey() const
{
    return zpHexDisplayPaintKey{GetClientSize(),
                                GetLabel(),
                                GetFont(),
                                GetBackgroundColour(),
                                PickThemeColor(HexDisplayColor),
                                wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT),
                                IsDarkAppearanceForPaint()};
}

bool zpDigitEntryPaintKey::operator==(const zpDigitEntryPaintKey& other) const
{
    // Equal values alone are not enough: 255 reads 255 in radix 10 but FF in radix 16.
    return value == other.value && lowerLimit == other.lowerLimit && upperLimit == other.upperLimit &&
           radix == other.radix && decimalPointLocation == other.decimalPointLocation &&
           fadeLevel == other.fadeLevel && selectionShown == other.selectionShown &&
           selectedPosition == other.selectedPosition && client == other.client &&
           systemFont == other.systemFont && enabled == other.enabled && dark == other.dark;
}

zpDigitEntryPaintKey zpCDigitEntry::CurrentPaintKey() const
{
    // The font collected is the system's default GUI font; the control's own font is not compared.
    return zpDigitEntryPaintKey{m_model.GetValue(),
                                m_model.GetLowerLimit(),
                                m_model.GetUpperLimit(),
                                m_model.GetRadix(),
                                m_model.GetDecimalPointLocation(),
                                m_model.GetFadeLevel(),
                                m_model.IsSelectionShown(),
                                m_model.GetSelectedPosition(),
                                GetClientSize(),
                                wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT),
                                IsEnabled(),
                                IsDarkAppearanceForPaint()};
}
