#pragma once
// Tinting of grey-scale images with a device colour: the sphere that marks every window of a
// device, and the device window's colour bitmaps.

#include <wx/bmpbndl.h>
#include <wx/colour.h>

// A bundle whose bitmaps are those of the source bundle tinted with the colour, tinted anew at
// every request (nothing is cached).
class ColorizedBundleImpl : public wxBitmapBundleImpl
{
public:
    ColorizedBundleImpl(const wxBitmapBundle& source, const wxColour& color);

    wxSize GetDefaultSize() const override;
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override;
    wxBitmap GetBitmap(const wxSize& size) override;

private:
    wxBitmapBundle m_source;
    wxColour m_color;
};

// Each grey pixel v becomes colour x sqrt(v / 255), alpha kept; a source that is not grey-scale
// gives an empty bitmap.
wxBitmap ColorizeBitmap(const wxBitmap& bitmap, const wxColour& color);
wxBitmapBundle ColorizeBundle(const wxBitmapBundle& bundle, const wxColour& color);
// The "sphere_small" image in the colour.
wxBitmapBundle GetDeviceSphereBundle(const wxColour& color);
