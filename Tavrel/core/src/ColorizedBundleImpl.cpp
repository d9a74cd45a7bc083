/*
 * Tints grey images with one colour on demand. The bundle implementation passes size questions to
 * its source and recolours the source's bitmap on each request. ColorizeBitmap does the pixel work
 * on a copy, leaving the source unchanged.
 */
#include "ColorizedBundleImpl.h"

#include <cmath>

#include <wx/image.h>

#include "ProgramImages.h"

ColorizedBundleImpl::ColorizedBundleImpl(const wxBitmapBundle& source, const wxColour& color)
    : m_source(source), m_color(color)
{
}

wxSize ColorizedBundleImpl::GetDefaultSize() const
{
    return m_source.GetDefaultSize();
}

wxSize ColorizedBundleImpl::GetPreferredBitmapSizeAtScale(double scale) const
{
    return m_source.GetPreferredBitmapSizeAtScale(scale);
}

wxBitmap ColorizedBundleImpl::GetBitmap(const wxSize& size)
{
    return ColorizeBitmap(m_source.GetBitmap(size), m_color);
}

wxBitmap ColorizeBitmap(const wxBitmap& bitmap, const wxColour& color)
{
    if (!bitmap.IsOk())
        return wxBitmap();
    wxImage image = bitmap.ConvertToImage();
    const int pixels = image.GetWidth() * image.GetHeight();
    unsigned char* rgb = image.GetData();
    const float red = color.Red(), green = color.Green(), blue = color.Blue();
    for (int i = 0; i < pixels; ++i, rgb += 3)
    {
        // One pixel with unequal channels rejects the whole image: the result is an empty bitmap,
        // not a partly tinted one.
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
            return wxBitmap();
        // The root brightens midtones: grey 64 gives about 0.5, turning a channel of 200 into 100.
        const float s = std::sqrt(rgb[0] / 255.0f);
        rgb[0] = static_cast<unsigned char>(red * s);
        rgb[1] = static_cast<unsigned char>(green * s);
        rgb[2] = static_cast<unsigned char>(blue * s);
    }
    return wxBitmap(image);
}

wxBitmapBundle ColorizeBundle(const wxBitmapBundle& bundle, const wxColour& color)
{
    // The bundle takes ownership of the new object.
    return wxBitmapBundle::FromImpl(new ColorizedBundleImpl(bundle, color));
}

wxBitmapBundle GetDeviceSphereBundle(const wxColour& color)
{
    return ColorizeBundle(GetImageBundle("sphere_small"), color);
}
