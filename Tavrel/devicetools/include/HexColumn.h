#pragma once

#include <wx/dataview.h>

// A column of 32-bit values in hexadecimal (HexRenderer).
class HexColumn : public wxDataViewColumn
{
public:
    HexColumn(const wxString& title, wxDataViewCellMode mode, unsigned modelColumn, int width);
};
