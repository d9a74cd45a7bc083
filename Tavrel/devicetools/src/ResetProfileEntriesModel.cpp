/*
 * Tells the table that addresses and values are both of variant type "long"; other columns raise
 * an assertion.
 */
#include "ResetProfileEntriesModel.h"

wxString ResetProfileEntriesModel::GetColumnType(unsigned column) const
{
    switch (column)
    {
    case AddressColumn:
    case ValueColumn:
        return "long";
    case 2:
        wxFAIL_MSG("Invalid column index");
        return wxString();
    default:
        wxFAIL_MSG("Unknown column index");
        return wxString();
    }
}
