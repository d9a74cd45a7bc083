#pragma once
// The program's own colours, each a pair for the light and the dark appearance. The pair is
// picked at every use, so a change of the system appearance shows at the next pick.

#include <array>

#include <wx/colour.h>

class wxListCtrl;
class wxWindow;

// Element 0 for the light appearance, element 1 for the dark one.
using ThemeColor = std::array<wxColour, 2>;

extern const ThemeColor DigitEntryColor0;
extern const ThemeColor DigitEntryColor1;
extern const ThemeColor DigitEntryColor2;
extern const ThemeColor DigitEntryColor3;
extern const ThemeColor DigitEntryColor4;
extern const ThemeColor DigitEntryColor5;
extern const ThemeColor DigitEntryColor6;
extern const ThemeColor DigitEntryColor7;
extern const ThemeColor DigitEntryColor8;
extern const ThemeColor DigitEntryColor9;
extern const ThemeColor AccentTextColor;
extern const ThemeColor HexDisplayColor;
extern const ThemeColor KeyPanelColor0;
extern const ThemeColor KeyPanelColor1;
extern const ThemeColor KeyPanelColor2;
extern const ThemeColor KeyPanelColor3;
extern const ThemeColor KeyPanelColor4;
extern const ThemeColor KeyPanelColor5;
extern const ThemeColor LinkTextColor;
extern const ThemeColor SensorPanelBackground;
extern const ThemeColor ContentBackground;

// The colour of the pair for the appearance in effect now.
wxColour PickThemeColor(const ThemeColor& color);

// Gives the window the picked colour as background (or text colour) and picks it again
// whenever the system colours change, so the window follows the appearance without a restart.
void SetThemeBackground(wxWindow* window, const ThemeColor& color);
void SetThemeForeground(wxWindow* window, const ThemeColor& color);

// The toolkit's list control takes the system colours for its rows and its column headings when
// it is made and keeps them; this gives it the colours a list made now would have whenever the
// system colours change. Colours given to the list since (by a script) are left as they are.
void FollowAppearanceInList(wxListCtrl* list);
