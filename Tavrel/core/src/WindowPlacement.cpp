#include "WindowPlacement.h"

#include <dlfcn.h>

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
