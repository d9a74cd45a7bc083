#pragma once

#include <wx/dataview.h>

#include <cstdint>

// Shows a 32-bit value as 0x and eight hexadecimal digits; an edit is taken in hexadecimal
// after a 0x or 0X prefix, else in decimal, and dropped unless the whole text is a number that
// fits 32 bits.
class HexRenderer : public wxDataViewTextRenderer
{
public:
    explicit HexRenderer(wxDataViewCellMode mode);

    static wxString Format(uint32_t value);
    // The number the text stands for, or false.
    static bool Parse(const wxString& text, uint32_t& value);

    bool Validate(wxVariant& value) override;
    bool SetValue(const wxVariant& value) override;
    wxWindow* CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value) override;
};
