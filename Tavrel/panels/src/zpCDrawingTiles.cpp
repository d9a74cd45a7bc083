/*
 * Keeps small cairo surfaces that were drawn once and copies them into later paints. A list holds
 * the tiles with the latest used at the front, a map leads from key bytes to list nodes, and a
 * byte count drives eviction from the back. A paint gets its context from TilePaintOf, asks Find
 * for a tile, drawing it on a miss, and passes it to Copy before looking up another. When no
 * context or tile is available, callers draw through a DC, which zpCLazyPaintDC creates on first
 * use.
 */
#include "zpCDrawingTiles.h"

#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <cairo.h>

#include <cstring>

namespace
{
bool g_enabled = true;
} // namespace

// A fixed width keeps neighbouring numbers in a key from running together.
zpTTileKey& zpTTileKey::Add(int64_t value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    m_bytes.append(bytes, sizeof bytes);
    return *this;
}

zpTTileKey& zpTTileKey::Add(const wxColour& colour)
{
    // GetRGBA fits in 32 unsigned bits, so -1 cannot equal a valid colour.
    if (!colour.IsOk())
        return Add(-1);
    return Add(static_cast<int64_t>(colour.GetRGBA()));
}

zpTTileKey& zpTTileKey::Add(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The length goes first, so that "ab" then "c" and "a" then "bc" give different keys.
    Add(static_cast<int64_t>(utf8.length()));
    m_bytes.append(utf8.data(), utf8.length());
    return *this;
}

zpCDrawingTiles& zpCDrawingTiles::Shared()
{
    static zpCDrawingTiles tiles;
    return tiles;
}

zpCDrawingTiles::~zpCDrawingTiles()
{
    Clear();
}

// Switching off makes TilePaintOf return null; tiles already cached stay until they are evicted or
// cleared.
void zpCDrawingTiles::SetEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool zpCDrawingTiles::IsEnabled()
{
    return g_enabled;
}

void zpCDrawingTiles::SetByteLimit(size_t bytes)
{
    m_byteLimit = bytes;
    while (m_bytes > m_byteLimit && !m_recent.empty())
        DropOldest();
}

void zpCDrawingTiles::Clear()
{
    while (!m_recent.empty())
        DropOldest();
}

// Needs a non-empty list. The map entry goes first, because its key is read from the node that
// pop_back destroys.
void zpCDrawingTiles::DropOldest()
{
    Tile& oldest = m_recent.back();
    cairo_surface_destroy(oldest.surface);
    m_bytes -= oldest.bytes;
    m_tiles.erase(oldest.key);
    m_recent.pop_back();
}

// The cache keeps ownership of the returned surface, and a later call that evicts tiles may
// destroy it. Null means the caller has to draw directly.
cairo_surface_t* zpCDrawingTiles::Find(cairo_t* paint, const zpTTileKey& key, const wxSize& size,
                                       const std::function<void(wxDC&)>& draw)
{
    if (!paint || size.x <= 0 || size.y <= 0)
        return nullptr;
    cairo_surface_t* target = cairo_get_target(paint);
    // A tile serves only targets of its own kind: the same back end, content and display.
    zpTTileKey fullKey("tile");
    fullKey.Add(static_cast<int64_t>(cairo_surface_get_type(target)))
        .Add(static_cast<int64_t>(cairo_surface_get_content(target)))
        .Add(static_cast<int64_t>(reinterpret_cast<intptr_t>(cairo_surface_get_device(target))))
        .Add(size);
    std::string bytes = fullKey.Bytes() + key.Bytes();

    const auto found = m_tiles.find(bytes);
    if (found != m_tiles.end())
    {
        // Splicing moves the node without invalidating the iterator stored in the map.
        m_recent.splice(m_recent.begin(), m_recent, found->second);
        return found->second->surface;
    }

    cairo_surface_t* surface =
        cairo_surface_create_similar(target, cairo_surface_get_content(target), size.x, size.y);
    // On failure cairo returns an error surface rather than null, and that one is released too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* context = cairo_create(surface);
    // Texts come out as on the paint's own context: hinting and anti-aliasing of its fonts.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(paint, options);
    cairo_set_font_options(context, options);
    cairo_font_options_destroy(options);
    {
        // The drawing context a paint event's DC makes over the same kind of context.
        wxGraphicsContext* graphics = wxGraphicsContext::CreateFromNative(context);
        graphics->EnableOffset(true);
        // The DC owns graphics, and both end with this block, before the cairo context below them
        // is released.
        wxGCDC dc(graphics);
        draw(dc);
    }
    cairo_destroy(context);
    cairo_surface_flush(surface);

    // Counts four bytes a pixel: 100 by 30 makes 12000.
    const size_t tileBytes = static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4;
    m_recent.push_front(Tile{bytes, surface, tileBytes});
    m_tiles.emplace(std::move(bytes), m_recent.begin());
    m_bytes += tileBytes;
    // The new tile stays even when it alone passes the bound: the paint is about to use it.
    while (m_bytes > m_byteLimit && m_recent.size() > 1)
        DropOldest();
    return surface;
}

// The SOURCE operator replaces pixels instead of blending, so whatever was under the rectangle is
// lost.
void zpCDrawingTiles::Copy(cairo_t* paint, cairo_surface_t* tile, const wxRect& where)
{
    cairo_save(paint);
    cairo_set_operator(paint, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(paint, tile, where.x, where.y);
    cairo_rectangle(paint, where.x, where.y, where.width, where.height);
    cairo_fill(paint);
    cairo_restore(paint);
}

cairo_t* TilePaintOf(const wxWindow* window)
{
    if (!g_enabled || window->GetContentScaleFactor() > 1 ||
        window->GetLayoutDirection() == wxLayout_RightToLeft)
        return nullptr;
    return window->GTKPaintContext();
}

wxDC& zpCLazyPaintDC::operator()()
{
    if (!m_dc)
        m_dc.emplace(m_window);
    return *m_dc;
}

// Widens a part to the full client height unless that would touch the label. With a client of 200
// by 20, a part at (50, 5) of 10 by 8 becomes (50, 0) of 10 by 20, or stays as it is if the column
// meets the label's ink.
wxRect RepaintColumn(const wxRect& part, const wxSize& client, const wxRect& labelInk)
{
    if (part.IsEmpty())
        return part;
    const wxRect column = wxRect(part.x, 0, part.width, client.y).Intersect(wxRect(client));
    if (!labelInk.IsEmpty() && column.Intersects(labelInk))
        return part;
    return column;
}
