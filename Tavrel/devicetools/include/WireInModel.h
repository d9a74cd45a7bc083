#pragma once

#include "ResetProfileEntriesModel.h"

// The wire-in values from endpoint 0x00 up to the first zero value.
class WireInModel : public ResetProfileEntriesModel
{
public:
    using ResetProfileEntriesModel::ResetProfileEntriesModel;
    bool AreAddressesEditable() const override { return false; }
    unsigned GetMaxRows() const override { return 32; }
    unsigned GetRowCount() const override;
    void DoAddRow() override {}
    void DoRemoveRow(unsigned row) override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
};
