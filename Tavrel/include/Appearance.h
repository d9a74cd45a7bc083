#pragma once
// The program's appearance: follow the system, or force light or dark. The toolkit of this
// platform has no call for it, so it is set on the GTK settings of the display.

enum class Appearance
{
    System = 0,
    Light = 1,
    Dark = 2,
};

enum class AppearanceResult
{
    Ok,
    // No GTK settings to change (no display), or the theme is fixed from outside (GTK_THEME): no
    // restart would bring the choice in either.
    Failure,
};

// The stored preference value as an appearance: 1 light, 2 dark, anything else the system's.
Appearance GetAppearanceFromPreferences(int value);

AppearanceResult SetAppAppearance(Appearance appearance);
