#include "WindowPlacement.h"

#include <dlfcn.h>

#include <algorithm>

#include <wx/toplevel.h>

namespace
{

// GdkGeometry and GDK_HINT_USER_POS of GTK 3, looked up at run time like the other GTK calls,
// so the program needs no GTK development files.
struct GdkGeometryLayout
{
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    int baseWidth = 0;
    int baseHeight = 0;
    int widthIncrement = 0;
    int heightIncrement = 0;
    double minAspect = 0;
    double maxAspect = 0;
    int windowGravity = 0;
};
constexpr unsigned kHintUserPosition = 1u << 7;

using SetGeometryHintsFn = void (*)(void* window, void* geometryWidget, GdkGeometryLayout* geometry,
                                    unsigned mask);

} // namespace

void KeepProgramPosition(wxTopLevelWindow* window)
{
    static const auto setGeometryHints =
        reinterpret_cast<SetGeometryHintsFn>(dlsym(RTLD_DEFAULT, "gtk_window_set_geometry_hints"));
    if (!window || !setGeometryHints || !window->GetHandle())
        return;
    GdkGeometryLayout geometry;
    setGeometryHints(window->GetHandle(), nullptr, &geometry, kHintUserPosition);
}

bool FindFreePlace(const wxRect& area, const wxSize& size, const std::vector<wxRect>& occupied, int gap,
                   wxPoint& place)
{
    // A free place that is top-most and then left-most touches the area's edge or lies just past
    // an occupied rectangle in both directions, so only those lines need to be tried.
    std::vector<int> xs{area.x};
    std::vector<int> ys{area.y};
    std::vector<wxRect> kept;
    for (const wxRect& rect : occupied)
    {
        xs.push_back(rect.GetRight() + 1 + gap);
        ys.push_back(rect.GetBottom() + 1 + gap);
        kept.push_back(wxRect(rect).Inflate(gap));
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (int y : ys)
        for (int x : xs)
        {
            const wxRect candidate(wxPoint(x, y), size);
            if (!area.Contains(candidate))
                continue;
            if (std::none_of(kept.begin(), kept.end(),
                             [&](const wxRect& rect) { return rect.Intersects(candidate); }))
            {
                place = candidate.GetPosition();
                return true;
            }
        }
    return false;
}
