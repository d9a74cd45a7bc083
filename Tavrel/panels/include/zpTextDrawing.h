#pragma once
// Text drawn by the owner-drawn components. A drawing context over a graphics context measures
// every text it draws once more, only to grow its bounding box, which no component reads; with
// a transparent text background the text goes straight to the graphics context, the same call
// the drawing context would make, without the measurement.

#include <wx/dc.h>

void DrawTransparentText(wxDC& dc, const wxString& text, int x, int y);

typedef struct _cairo cairo_t;

// The pixels the glyphs of the text may touch when the graphics context draws it in the font at
// (0, 0) of the paint: Pango's ink rectangle, one pixel wider on each side for the anti-aliased
// edges. Empty for an empty text.
wxRect TextInk(cairo_t* paint, const wxFont& font, const wxString& text);
