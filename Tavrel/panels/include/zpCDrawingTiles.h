#pragma once
// Drawing that repeats exactly (a lamp in one of its states, a hex digit, a digit in a cell of one
// look) is drawn once into a surface of the same kind as the paint's target and copied on every
// paint after. On X the paint's target is a pixmap of the server, and a surface made similar to
// it is one too, drawn by the same rasteriser: the copy has the very pixels the drawing would
// leave. A client-side image would not: it rasterises anti-aliased edges differently.
//
// Tiles are shared by every control of the same look, found by a key that holds everything their
// drawing reads, so a change of colour, font, text or size finds another tile and never a stale
// one. The tiles used least recently go once together they pass a memory bound.

#include <wx/colour.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

class wxDC;
class wxWindow;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Everything a tile's drawing reads, as bytes.
class zpTTileKey
{
public:
    explicit zpTTileKey(const char* kind) : m_bytes(kind) { m_bytes.push_back('\0'); }
    zpTTileKey& Add(int64_t value);
    zpTTileKey& Add(const wxColour& colour);
    zpTTileKey& Add(const wxSize& size) { return Add(size.x).Add(size.y); }
    zpTTileKey& Add(const wxPoint& point) { return Add(point.x).Add(point.y); }
    zpTTileKey& Add(const wxString& text);
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

class zpCDrawingTiles
{
public:
    static constexpr size_t DefaultByteLimit = 16 * 1024 * 1024;

    // The one set of the program (the GUI thread's).
    static zpCDrawingTiles& Shared();

    // The tile of the key for the paint: the first time, a surface of the size similar to the
    // paint's target, drawn by `draw` through a drawing context over it. Null when no such surface
    // can be made; the caller then draws itself.
    cairo_surface_t* Find(cairo_t* paint, const zpTTileKey& key, const wxSize& size,
                          const std::function<void(wxDC&)>& draw);
    // Puts the tile's pixels at the rectangle (of the tile's size) of the paint, inside the
    // paint's clip.
    static void Copy(cairo_t* paint, cairo_surface_t* tile, const wxRect& where);

    // With tiles off the components draw every paint in full and refresh all of themselves: the
    // reference that tests hold what the tiles and partial repaints give against.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    void SetByteLimit(size_t bytes);
    void Clear();
    size_t Count() const { return m_tiles.size(); }
    size_t Bytes() const { return m_bytes; }

    zpCDrawingTiles() = default;
    ~zpCDrawingTiles();
    zpCDrawingTiles(const zpCDrawingTiles&) = delete;
    zpCDrawingTiles& operator=(const zpCDrawingTiles&) = delete;

private:
    struct Tile
    {
        std::string key;
        cairo_surface_t* surface;
        size_t bytes;
    };
    void DropOldest();

    std::list<Tile> m_recent; // the most recently used first
    std::unordered_map<std::string, std::list<Tile>::iterator> m_tiles;
    size_t m_bytes = 0;
    size_t m_byteLimit = DefaultByteLimit;
};

// The paint of an owner-drawn component on GTK that tiles may serve: the toolkit's cairo context
// of the paint event. Null outside one, with tiles off, and where a tile would not give the pixels
// the drawing gives: on a scaled screen and in a right-to-left layout.
cairo_t* TilePaintOf(const wxWindow* window);

// A paint's DC, made the first time it is asked for, so that a paint served by tiles sets up none.
class zpCLazyPaintDC
{
public:
    explicit zpCLazyPaintDC(wxWindow* window) : m_window(window) {}
    wxDC& operator()();
    // Where a function asks for a DC only when it measures or draws through it.
    std::function<wxDC&()> Asker()
    {
        return [this]() -> wxDC& { return (*this)(); };
    }

private:
    wxWindow* m_window;
    std::optional<wxPaintDC> m_dc;
};

// The area a control repaints when one part of it changes: the part's columns over the control's
// full height, or the part alone where those columns would reach the label's ink. GTK draws a
// window's children against the union of the repaints of a cycle, and clips every child against
// it at a cost that grows with its rectangles; columns as tall as their controls share one band
// with the repaints of neighbours of the same height instead of cutting the union into more.
wxRect RepaintColumn(const wxRect& part, const wxSize& client, const wxRect& labelInk);
