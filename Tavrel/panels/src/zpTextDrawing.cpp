#include "zpTextDrawing.h"

#include <wx/graphics.h>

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
