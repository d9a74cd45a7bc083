/*
 * Presents a profile's trigger entries as table rows of address and mask. The array and its count
 * are changed together when rows come and go, and a row beyond GetMaxRows is ignored by both
 * reading and writing.
 */
#include "TriggersModel.h"

void TriggersModel::DoAddRow()
{
    AddEntry(Profile().triggerEntries, Profile().triggerEntryCount);
}

void TriggersModel::DoRemoveRow(unsigned row)
{
    RemoveEntry(Profile().triggerEntries, Profile().triggerEntryCount, row);
}

void TriggersModel::GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const
{
    if (row >= GetMaxRows())
        return;
    const zpTTriggerEntry& entry = Profile().triggerEntries[row];
    variant = FromU32(column == AddressColumn ? entry.address : entry.mask);
}

bool TriggersModel::SetValueByRow(const wxVariant& variant, unsigned row, unsigned column)
{
    if (row < GetMaxRows())
        (column == AddressColumn ? Profile().triggerEntries[row].address
                                 : Profile().triggerEntries[row].mask) = ToU32(variant);
    return true;
}
