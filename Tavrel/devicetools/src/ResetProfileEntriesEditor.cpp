#include "ResetProfileEntriesEditor.h"

#include "HexColumn.h"
#include "HexRenderer.h"

#include <wx/intl.h>

ResetProfileEntriesEditor::ResetProfileEntriesEditor(wxWindow* parent, ResetProfileEntriesModel* model)
    : EditableTable(parent, model)
{
    wxDataViewCtrl* view = GetDataView();
    const wxSize extent = view->GetTextExtent(HexRenderer::Format(0));
    const int width = 4 * extent.x / 3;
    view->AppendColumn(new HexColumn(
        _("Address"), model->AreAddressesEditable() ? wxDATAVIEW_CELL_EDITABLE : wxDATAVIEW_CELL_INERT,
        ResetProfileEntriesModel::AddressColumn, width));
    view->AppendColumn(
        new HexColumn(_("Value"), wxDATAVIEW_CELL_EDITABLE, ResetProfileEntriesModel::ValueColumn, width));
    view->SetInitialSize(wxSize(3 * extent.x, 6 * extent.y));
    // Laid out at the toolkit's default size the add and remove buttons would be squeezed into a
    // few pixels, which GTK warns about, before the page gives the table its room.
    SetInitialSize(GetBestSize());
}
