/*
 * Holds the light and dark variants of the program's colours and keeps windows in step when the
 * system appearance changes. SetThemeBackground and SetThemeForeground go through
 * FollowAppearance, which sets the colour at once and again at each system colour change.
 * FollowAppearanceInList serves list controls, where it renews the system's own colours and leaves
 * others alone. Both handlers skip the event, so further handlers still see it.
 */
#include "ThemeColors.h"

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <memory>

namespace
{
// The first three numbers are red, green and blue for a light appearance, the last three for a
// dark one; PickThemeColor relies on that order.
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
// The two colours of DigitEntryColor4 with light and dark exchanged.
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

// Asks the system at each call, so a result that is kept goes stale when the appearance changes.
// ContentBackground gives 255, 255, 255 in light and 20, 20, 20 in dark.
wxColour PickThemeColor(const ThemeColor& color)
{
    return color[wxSystemSettings::GetAppearance().IsDark() ? 1 : 0];
}

namespace
{

// Each call binds one more handler, which stays as long as the window does, so call it once for
// each window and property. The pair is captured by value and need not outlive the call.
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

namespace
{

// The colours a part of a list has while it follows the system.
struct ListPartColours
{
    wxColour background;
    wxColour foreground;
};

// The system's colours for the rows area and for the column headings: those of the list class
// for the rows, those of a panel for the headings, as the toolkit's list takes them.
std::array<ListPartColours, 2> SystemListColours()
{
    const wxVisualAttributes rows = wxListCtrl::GetClassDefaultAttributes();
    const wxVisualAttributes headings = wxPanel::GetClassDefaultAttributes();
    return {{{rows.colBg, rows.colFg}, {headings.colBg, headings.colFg}}};
}

} // namespace

void FollowAppearanceInList(wxListCtrl* list)
{
    // The colours the system had last, kept to recognise parts that still use them. The handler's
    // captures are const, so it updates the array through the shared pointer.
    auto taken = std::make_shared<std::array<ListPartColours, 2>>(SystemListColours());
    list->Bind(wxEVT_SYS_COLOUR_CHANGED,
               [list, taken](wxSysColourChangedEvent& event)
               {
                   // The old colours are compared first and replaced only after the loop: if the
                   // system's background goes from white to black, a part still white turns black,
                   // while a yellow one stays yellow.
                   const std::array<ListPartColours, 2> now = SystemListColours();
                   for (wxWindow* part : list->GetChildren())
                   {
                       // The rows area is the list's main window (of a class the toolkit keeps to
                       // itself), the other part the headings.
                       const size_t kind =
                           dynamic_cast<void*>(part) == static_cast<void*>(list->m_mainWin) ? 0 : 1;
                       // A colour other than the system's was given on purpose and stays.
                       if (part->GetBackgroundColour() == (*taken)[kind].background)
                           part->SetOwnBackgroundColour(now[kind].background);
                       // Judged apart from the background, so a part with its own background still
                       // follows the system's text colour.
                       if (part->GetForegroundColour() == (*taken)[kind].foreground)
                           part->SetOwnForegroundColour(now[kind].foreground);
                   }
                   *taken = now;
                   list->Refresh();
                   event.Skip();
               });
}
