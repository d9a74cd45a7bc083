#pragma once
// What the display-component tests share: the components of a panel by class, a control drawn
// into a bitmap, and the appearance switched for one test.

#include "WindowTest.h"
#include "zpCPanel.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ostream>
#include <vector>

// The panel's components of class T, in creation order.
template <class T> std::vector<T*> ComponentsIn(zpCPanel* panel)
{
    std::vector<T*> found;
    if (!panel)
        return found;
    for (wxWindow* child : panel->GetComponents())
        if (T* component = dynamic_cast<T*>(child))
            found.push_back(component);
    return found;
}

// The control's Draw into a bitmap of its client size, as an image.
template <class T> wxImage Render(T* control)
{
    const wxSize size = control->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        control->Draw(dc);
    }
    return bitmap.ConvertToImage();
}

inline bool SameImage(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

inline wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Forces the dark (or light) appearance for the life of the object, then follows the system again.
// The appearance is GTK's setting of the display, as the program sets it; announcing the theme's
// name again makes the toolkit read its system colours afresh. GTK is looked up in the library the
// toolkit loads, so the test needs no GTK headers.
class ScopedAppearance
{
public:
    explicit ScopedAppearance(bool dark)
    {
        int current = 0;
        EXPECT_TRUE(Settings()) << "no GTK settings to change";
        if (Settings())
            Get()(Settings(), "gtk-application-prefer-dark-theme", &current, nullptr);
        m_system = current;
        EXPECT_EQ(std::getenv("GTK_THEME"), nullptr) << "a fixed theme takes no appearance";
        Set(dark);
        EXPECT_TRUE(
            WindowTest::PumpUntil([dark] { return wxSystemSettings::GetAppearance().IsDark() == dark; }));
    }
    ~ScopedAppearance()
    {
        Set(m_system);
        WindowTest::PumpUntil([] { return !wxSystemSettings::GetAppearance().IsDark(); });
    }
    ScopedAppearance(const ScopedAppearance&) = delete;
    ScopedAppearance& operator=(const ScopedAppearance&) = delete;

private:
    using ObjectCall = void (*)(void*, const char*, ...);
    static void* Settings()
    {
        static const auto getDefault =
            reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
        return getDefault ? getDefault() : nullptr;
    }
    static ObjectCall Get() { return reinterpret_cast<ObjectCall>(dlsym(RTLD_DEFAULT, "g_object_get")); }
    static ObjectCall Set() { return reinterpret_cast<ObjectCall>(dlsym(RTLD_DEFAULT, "g_object_set")); }
    static void Set(bool dark)
    {
        void* settings = Settings();
        if (!settings)
            return;
        int current = 0;
        Get()(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
        if (current == static_cast<int>(dark))
            return;
        Set()(settings, "gtk-application-prefer-dark-theme", static_cast<int>(dark), nullptr);
        char* theme = nullptr;
        Get()(settings, "gtk-theme-name", &theme, nullptr);
        if (theme)
        {
            Set()(settings, "gtk-theme-name", theme, nullptr);
            reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_free"))(theme);
        }
    }

    bool m_system = false;
};

// Colours print as their RGB text in failure messages.
inline void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}
