#pragma once

#include <wx/bmpbuttn.h>

// The borderless button that shows the device colour as a tinted sphere.
class ColorButton : public wxBitmapButton
{
public:
    using wxBitmapButton::wxBitmapButton;
};
