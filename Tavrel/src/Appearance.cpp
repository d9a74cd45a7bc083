#include "Appearance.h"

#include <dlfcn.h>
#include <optional>

#include "platform/system.h"

namespace
{

// The few GObject/GTK entry points needed, looked up in the GTK library the toolkit has loaded,
// so the program needs no GTK development files.
using GetDefaultFn = void* (*)();
using ObjectSetFn = void (*)(void*, const char*, ...);
using ObjectGetFn = void (*)(void*, const char*, ...);
using FreeFn = void (*)(void*);

const char kPreferDark[] = "gtk-application-prefer-dark-theme";
const char kThemeName[] = "gtk-theme-name";

struct GtkCalls
{
    GetDefaultFn settingsGetDefault = nullptr;
    ObjectSetFn objectSet = nullptr;
    ObjectGetFn objectGet = nullptr;
    FreeFn free = nullptr;
};

GtkCalls LookUpGtk()
{
    GtkCalls calls;
    calls.settingsGetDefault =
        reinterpret_cast<GetDefaultFn>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    calls.objectSet = reinterpret_cast<ObjectSetFn>(dlsym(RTLD_DEFAULT, "g_object_set"));
    calls.objectGet = reinterpret_cast<ObjectGetFn>(dlsym(RTLD_DEFAULT, "g_object_get"));
    calls.free = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "g_free"));
    return calls;
}

// What the desktop chose before the program changed anything: "System" goes back to it.
std::optional<int> g_systemPreferDark;

} // namespace

Appearance GetAppearanceFromPreferences(int value)
{
    switch (value)
    {
    case 1:
        return Appearance::Light;
    case 2:
        return Appearance::Dark;
    default:
        return Appearance::System;
    }
}

AppearanceResult SetAppAppearance(Appearance appearance)
{
    static const GtkCalls gtk = LookUpGtk();
    if (!gtk.settingsGetDefault || !gtk.objectSet || !gtk.objectGet || !gtk.free)
        return AppearanceResult::Failure;
    void* settings = gtk.settingsGetDefault();
    if (!settings)
        return AppearanceResult::Failure;

    int current = 0; // a gboolean
    gtk.objectGet(settings, kPreferDark, &current, nullptr);
    if (!g_systemPreferDark)
        g_systemPreferDark = current;

    if (appearance != Appearance::System && zpPlatform::GetEnvironmentVariable("GTK_THEME").has_value())
        return AppearanceResult::Failure;

    int wanted = *g_systemPreferDark;
    if (appearance == Appearance::Light)
        wanted = 0;
    else if (appearance == Appearance::Dark)
        wanted = 1;
    if (wanted != current)
    {
        gtk.objectSet(settings, kPreferDark, wanted, nullptr);
        // The toolkit refreshes its system colours and tells the windows, before the call
        // returns, when the theme name is announced, not on this setting; setting the same name
        // again announces it. The components' kept theme answers go with that news.
        char* theme = nullptr;
        gtk.objectGet(settings, kThemeName, &theme, nullptr);
        if (theme)
        {
            gtk.objectSet(settings, kThemeName, theme, nullptr);
            gtk.free(theme);
        }
    }
    return AppearanceResult::Ok;
}
