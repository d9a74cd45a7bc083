/*
 * Presents a profile's register entries as table rows, where any column other than the address
 * means the data. Adding and removing pass the array together with its count, since both change.
 * Rows past GetMaxRows are neither read nor written.
 */
#include "RegistersModel.h"

void RegistersModel::DoAddRow()
{
    AddEntry(Profile().registerEntries, Profile().registerEntryCount);
}

void RegistersModel::DoRemoveRow(unsigned row)
{
    RemoveEntry(Profile().registerEntries, Profile().registerEntryCount, row);
}

void RegistersModel::GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const
{
    if (row >= GetMaxRows())
        return;
    const zpTRegisterEntry& entry = Profile().registerEntries[row];
    variant = FromU32(column == AddressColumn ? entry.address : entry.data);
}

bool RegistersModel::SetValueByRow(const wxVariant& variant, unsigned row, unsigned column)
{
    if (row < GetMaxRows())
        (column == AddressColumn ? Profile().registerEntries[row].address
                                 : Profile().registerEntries[row].data) = ToU32(variant);
    return true;
}
