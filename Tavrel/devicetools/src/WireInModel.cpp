/*
 * Shows wire in values as rows whose address is simply the row number. There is no stored count:
 * the first zero value ends the list, so 5, 7, 0, 9 counts as two rows.
 */
#include "WireInModel.h"

#include <algorithm>

unsigned WireInModel::GetRowCount() const
{
    unsigned count = 0;
    while (count < GetMaxRows() && Profile().wireInValues[count] != 0)
        ++count;
    return count;
}

void WireInModel::DoRemoveRow(unsigned row)
{
    const unsigned n = std::min(GetCount(), GetMaxRows());
    if (row >= n)
        return;
    uint32_t* values = Profile().wireInValues;
    // Removing row 0 of 5, 7, 9 leaves 7, 9, 0; the cleared last place ends the list.
    for (unsigned i = row; i + 1 < n; ++i)
        values[i] = values[i + 1];
    values[n - 1] = 0;
}

void WireInModel::GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const
{
    if (row >= GetMaxRows())
        return;
    variant = FromU32(column == AddressColumn ? row : Profile().wireInValues[row]);
}

bool WireInModel::SetValueByRow(const wxVariant& variant, unsigned row, unsigned column)
{
    if (column == AddressColumn)
    {
        wxFAIL_MSG("Addresses can't be edited for wire in values");
        return true;
    }
    if (row < GetMaxRows())
        Profile().wireInValues[row] = ToU32(variant);
    return true;
}
