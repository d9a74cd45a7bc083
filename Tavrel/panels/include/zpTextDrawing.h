#pragma once
// Text drawn by the owner-drawn components. A drawing context over a graphics context measures
// every text it draws once more, only to grow its bounding box, which no component reads; with
// a transparent text background the text goes straight to the graphics context, the same call
// the drawing context would make, without the measurement.

#include <wx/dc.h>

void DrawTransparentText(wxDC& dc, const wxString& text, int x, int y);
