/*
 * Finds embedded PNG images by exact name and decodes them anew on each call. The getters share
 * BitmapsNamed, which returns every entry of that name in table order, so an unknown name gives an
 * empty result.
 */
#include "ProgramImages.h"

#include <cstring>
#include <string>

#include <wx/vector.h>

#include "ProgramImagesData.h"

namespace
{

wxVector<wxBitmap> BitmapsNamed(const char* name)
{
    wxVector<wxBitmap> bitmaps;
    for (size_t i = 0; i < g_embeddedImageCount; ++i)
    {
        const EmbeddedImage& image = g_embeddedImages[i];
        if (std::strcmp(image.name, name) == 0)
            bitmaps.push_back(wxBitmap::NewFromPNGData(image.data, image.size));
    }
    return bitmaps;
}

} // namespace

wxBitmapBundle GetImageBundle(const char* name)
{
    wxVector<wxBitmap> bitmaps = BitmapsNamed(name);
    // Double-size variants join the same bundle, letting the toolkit choose by display scale.
    for (const wxBitmap& bitmap : BitmapsNamed((std::string(name) + "_2X").c_str()))
        bitmaps.push_back(bitmap);
    if (bitmaps.empty())
        return wxBitmapBundle();
    return wxBitmapBundle::FromBitmaps(bitmaps);
}

wxBitmap GetImageBitmap(const char* name)
{
    wxVector<wxBitmap> bitmaps = BitmapsNamed(name);
    // With several entries, the first in the table wins.
    return bitmaps.empty() ? wxBitmap() : bitmaps.front();
}

wxIconBundle GetIconBundle(const char* name)
{
    wxIconBundle icons;
    for (const wxBitmap& bitmap : BitmapsNamed(name))
    {
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    return icons;
}
