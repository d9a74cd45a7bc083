#include "ThemeColors.h"

#include <wx/settings.h>
#include <wx/window.h>

namespace
{
ThemeColor Pair(unsigned char lr, unsigned char lg, unsigned char lb, unsigned char dr, unsigned char dg,
                unsigned char db)
{
    return {wxColour(lr, lg, lb), wxColour(dr, dg, db)};
}
} // namespace

const ThemeColor DigitEntryColor0 = Pair(240, 240, 240, 30, 30, 30);
const ThemeColor DigitEntryColor1 = Pair(230, 230, 230, 50, 50, 50);
const ThemeColor DigitEntryColor2 = Pair(255, 240, 240, 128, 30, 30);
const ThemeColor DigitEntryColor3 = Pair(250, 250, 250, 40, 40, 40);
const ThemeColor DigitEntryColor4 = Pair(100, 100, 200, 240, 240, 255);
const ThemeColor DigitEntryColor5 = Pair(200, 200, 200, 80, 80, 80);
const ThemeColor DigitEntryColor6 = Pair(240, 240, 255, 100, 100, 200);
const ThemeColor DigitEntryColor7 = Pair(240, 240, 240, 40, 40, 40);
const ThemeColor DigitEntryColor8 = Pair(0, 0, 0, 255, 255, 255);
const ThemeColor DigitEntryColor9 = Pair(160, 160, 160, 120, 120, 120);
const ThemeColor AccentTextColor = Pair(68, 136, 204, 175, 204, 233);
const ThemeColor HexDisplayColor = Pair(200, 200, 200, 50, 50, 50);
const ThemeColor KeyPanelColor0 = Pair(230, 230, 230, 50, 50, 50);
const ThemeColor KeyPanelColor1 = Pair(210, 240, 210, 50, 80, 50);
const ThemeColor KeyPanelColor2 = Pair(100, 100, 100, 180, 180, 180);
const ThemeColor KeyPanelColor3 = Pair(200, 200, 200, 80, 80, 80);
const ThemeColor KeyPanelColor4 = Pair(0, 0, 0, 255, 255, 255);
const ThemeColor KeyPanelColor5 = Pair(160, 160, 160, 120, 120, 120);
const ThemeColor LinkTextColor = Pair(160, 160, 160, 120, 120, 120);
const ThemeColor SensorPanelBackground = Pair(255, 255, 220, 60, 60, 20);
const ThemeColor ContentBackground = Pair(255, 255, 255, 20, 20, 20);

wxColour PickThemeColor(const ThemeColor& color)
{
    return color[wxSystemSettings::GetAppearance().IsDark() ? 1 : 0];
}

namespace
{

template <typename Apply> void FollowAppearance(wxWindow* window, const ThemeColor& color, Apply apply)
{
    apply(window, PickThemeColor(color));
    window->Bind(wxEVT_SYS_COLOUR_CHANGED,
                 [window, color, apply](wxSysColourChangedEvent& event)
                 {
                     apply(window, PickThemeColor(color));
                     window->Refresh();
                     event.Skip();
                 });
}

} // namespace

void SetThemeBackground(wxWindow* window, const ThemeColor& color)
{
    FollowAppearance(window, color, [](wxWindow* w, const wxColour& c) { w->SetBackgroundColour(c); });
}

void SetThemeForeground(wxWindow* window, const ThemeColor& color)
{
    FollowAppearance(window, color, [](wxWindow* w, const wxColour& c) { w->SetForegroundColour(c); });
}
