/*
 * Lends out six device colours so that no two holders share one. The free ones are in a single set
 * for the whole program: Take removes a colour and Release puts it back, ignoring colours that are
 * not in the table. Nothing locks the set, so callers must stay on one thread.
 */
#include "zpCDeviceColorPool.h"

#include <wx/debug.h>

namespace
{
// Red is the lowest byte and blue the third: 0x00A5FF is red 255, green 165, blue 0.
const zpCDeviceColorPool::NamedColor colorTable[6] = {
    {"Blue", 0xFF0000},   {"Green", 0x00FF00}, {"Orange", 0x00A5FF},
    {"Purple", 0x800080}, {"Red", 0x0000FF},   {"Yellow", 0x00FFFF},
};

// Alpha is left out, so a translucent colour matches its opaque entry.
uint32_t Pack(const wxColour& color)
{
    return static_cast<uint32_t>(color.Red()) | (static_cast<uint32_t>(color.Green()) << 8) |
           (static_cast<uint32_t>(color.Blue()) << 16);
}

std::set<uint32_t> FullPool()
{
    std::set<uint32_t> pool;
    for (const auto& entry : colorTable)
        pool.insert(entry.packed);
    return pool;
}
} // namespace

const zpCDeviceColorPool::NamedColor (&zpCDeviceColorPool::GetTable())[6]
{
    return colorTable;
}

std::set<uint32_t>& zpCDeviceColorPool::Available()
{
    static std::set<uint32_t> pool = FullPool();
    return pool;
}

bool zpCDeviceColorPool::Take(wxColour& color)
{
    auto& pool = Available();
    if (pool.empty())
        return false;
    // The set is ordered by packed value, so a full pool yields Red, Orange, Green, Yellow,
    // Purple, Blue.
    const uint32_t packed = *pool.begin();
    pool.erase(pool.begin());
    color.Set(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, wxALPHA_OPAQUE);
    return true;
}

bool zpCDeviceColorPool::IsPoolColor(const wxColour& color)
{
    if (!color.IsOk())
        return false;
    const uint32_t packed = Pack(color);
    for (const auto& entry : colorTable)
        if (entry.packed == packed)
            return true;
    return false;
}

bool zpCDeviceColorPool::IsAvailable(const wxColour& color)
{
    return color.IsOk() && Available().count(Pack(color)) != 0;
}

void zpCDeviceColorPool::Release(const wxColour& color)
{
    if (!IsPoolColor(color))
        return;
    const bool inserted = Available().insert(Pack(color)).second;
    wxASSERT_MSG(inserted, "Color was already available although it was in use?");
}

void zpCDeviceColorPool::Reset()
{
    // Colours still in use become available again too, so releasing one afterwards trips the
    // assertion in Release.
    Available() = FullPool();
}
