#include "zpTextDrawing.h"

#include <wx/fontutil.h>
#include <wx/graphics.h>

#include <pango/pangocairo.h>

void DrawTransparentText(wxDC& dc, const wxString& text, int x, int y)
{
    wxGraphicsContext* context = dc.GetGraphicsContext();
    // A text with a line break is laid out line by line by the drawing context itself.
    if (!context || dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT || text.find('\n') != wxString::npos)
    {
        dc.DrawText(text, x, y);
        return;
    }
    if (!text.empty())
        context->DrawText(text, x, y);
}

wxRect TextInk(cairo_t* paint, const wxFont& font, const wxString& text)
{
    if (text.empty() || !paint || !font.IsOk())
        return wxRect();
    // The layout the graphics context makes for the text (wxCairoContext::DoDrawText).
    PangoLayout* layout = pango_cairo_create_layout(paint);
    pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.length()));
    font.GTKSetPangoAttrs(layout);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    g_object_unref(layout);
    if (ink.width <= 0 || ink.height <= 0)
        return wxRect();
    return wxRect(ink.x, ink.y, ink.width, ink.height).Inflate(1);
}
