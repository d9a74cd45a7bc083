#pragma once

#include "ResetProfileEntriesModel.h"
#include "zpCEditableTable.h"

// An editable table of one list: an address column and a value column, both in hexadecimal.
class ResetProfileEntriesEditor : public EditableTable
{
public:
    // Adopts the caller's reference to `model`.
    ResetProfileEntriesEditor(wxWindow* parent, ResetProfileEntriesModel* model);
};
