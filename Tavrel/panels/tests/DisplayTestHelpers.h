#pragma once
// What the display-component tests share: the components of a panel by class, a control drawn
// into a bitmap, and the appearance switched for one test.

#include "Appearance.h"
#include "WindowTest.h"
#include "zpCPanel.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

#include <gtest/gtest.h>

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

inline wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Forces the dark (or light) appearance for the life of the object, then follows the system again.
class ScopedAppearance
{
public:
    explicit ScopedAppearance(bool dark)
    {
        EXPECT_EQ(SetAppAppearance(dark ? Appearance::Dark : Appearance::Light), AppearanceResult::Ok);
        EXPECT_TRUE(
            WindowTest::PumpUntil([dark] { return wxSystemSettings::GetAppearance().IsDark() == dark; }));
    }
    ~ScopedAppearance()
    {
        SetAppAppearance(Appearance::System);
        WindowTest::PumpUntil([] { return !wxSystemSettings::GetAppearance().IsDark(); });
    }
    ScopedAppearance(const ScopedAppearance&) = delete;
    ScopedAppearance& operator=(const ScopedAppearance&) = delete;
};

// Colours print as their RGB text in failure messages.
inline void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}
