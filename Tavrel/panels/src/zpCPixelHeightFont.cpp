/*
 * Keeps the system font scaled to a pixel height, together with the extents and ink boxes of
 * single characters measured in it. Get must run before the measuring methods, since it builds the
 * font they use and empties their caches when the height or system font changes.
 */
#include "zpCPixelHeightFont.h"

#include "zpTextDrawing.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

const wxFont& zpCPixelHeightFont::Get(int pixelHeight)
{
    pixelHeight = std::max(pixelHeight, 1);
    // The toolkit keeps one system font until the desktop's font changes: the same object means
    // the same font.
    const wxFont systemFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (m_font.IsOk() && pixelHeight == m_pixelHeight && systemFont.IsSameAs(m_systemFont))
        return m_font;
    m_systemFont = systemFont;
    m_pixelHeight = pixelHeight;
    m_font = systemFont;
    m_font.SetPixelSize(wxSize(0, pixelHeight));
    if (m_weight != wxFONTWEIGHT_NORMAL)
        m_font.SetWeight(m_weight);
    // These measurements belong to the previous font and would be wrong for the new one.
    m_extents.fill(std::nullopt);
    m_inks.fill(std::nullopt);
    m_description = m_font.GetNativeFontInfoDesc();
    return m_font;
}

wxSize zpCPixelHeightFont::CharExtent(wxDC& dc, char character)
{
    return CharExtent([&dc]() -> wxDC& { return dc; }, character);
}

// The DC is supplied through a function so that it is only asked for when a character has not been
// measured yet.
wxSize zpCPixelHeightFont::CharExtent(const std::function<wxDC&()>& dc, char character)
{
    const auto measure = [&]
    {
        wxCoord width = 0;
        wxCoord height = 0;
        dc().GetTextExtent(wxString(character), &width, &height, nullptr, nullptr, &m_font);
        return wxSize(width, height);
    };
    // A plain char may be negative; 0xE9 becomes index 233 instead of -23. Characters beyond the
    // array are measured on every call.
    const auto index = static_cast<unsigned char>(character);
    if (index >= m_extents.size())
        return measure();
    if (!m_extents[index])
        m_extents[index] = measure();
    return *m_extents[index];
}

wxRect zpCPixelHeightFont::CharInk(cairo_t* paint, char character)
{
    const auto index = static_cast<unsigned char>(character);
    if (index >= m_inks.size())
        return TextInk(paint, m_font, wxString(character));
    if (!m_inks[index])
        m_inks[index] = TextInk(paint, m_font, wxString(character));
    return *m_inks[index];
}
