/*
 * Builds a resizable, centred column of hexadecimal cells whose starting width is also its
 * minimum.
 */
#include "HexColumn.h"

#include "HexRenderer.h"

HexColumn::HexColumn(const wxString& title, wxDataViewCellMode mode, unsigned modelColumn, int width)
    : wxDataViewColumn(title, new HexRenderer(mode), modelColumn, width, wxALIGN_CENTER,
                       wxDATAVIEW_COL_RESIZABLE)
{
    SetMinWidth(width);
}
