#pragma once
// The toolkit's normal GUI font at a given pixel height, as the digit controls draw with, and the
// extents of single characters in it. Making such a font costs a search over point sizes, and
// each measurement a Pango layout: both are kept until the height or the system font changes.

#include <wx/font.h>
#include <wx/gdicmn.h>

#include <array>
#include <functional>
#include <optional>

class wxDC;
typedef struct _cairo cairo_t;

class zpCPixelHeightFont
{
public:
    explicit zpCPixelHeightFont(wxFontWeight weight = wxFONTWEIGHT_NORMAL) : m_weight(weight) {}

    // The font of that height in device-independent pixels (at least 1).
    const wxFont& Get(int pixelHeight);
    // The extent of a character in the font that Get gave last, measured on the DC the first time
    // it is asked for (every time for a character outside ASCII).
    wxSize CharExtent(wxDC& dc, char character);
    // The same, asking for the DC only when the extent is to be measured.
    wxSize CharExtent(const std::function<wxDC&()>& dc, char character);
    // The pixels a character in the font may touch when drawn at (0, 0) of the paint, measured the
    // first time it is asked for (every time outside ASCII).
    wxRect CharInk(cairo_t* paint, char character);
    // The font's description, for keys of what is drawn with it.
    const wxString& Description() const { return m_description; }

private:
    wxFontWeight m_weight;
    wxFont m_systemFont; // the system font that m_font was made from
    int m_pixelHeight = 0;
    wxFont m_font;
    wxString m_description;
    std::array<std::optional<wxSize>, 128> m_extents;
    std::array<std::optional<wxRect>, 128> m_inks;
};
