/*
 * Adapts the register entries of an FPGA reset profile to the editable table, which changes rows
 * through DoAddRow and DoRemoveRow and then tells the view.
 */
#pragma once

#include "ResetProfileEntriesModel.h"

// The register writes: address and data.
class RegistersModel : public ResetProfileEntriesModel
{
public:
    using ResetProfileEntriesModel::ResetProfileEntriesModel;
    bool AreAddressesEditable() const override { return true; }
    unsigned GetMaxRows() const override { return ZP_RESETPROFILE_MAX_REGISTER_ENTRIES; }
    // Read from the profile, while IsFull compares the list model's own GetCount with GetMaxRows,
    // so the two counts must stay in step.
    unsigned GetRowCount() const override { return Profile().registerEntryCount; }
    void DoAddRow() override;
    void DoRemoveRow(unsigned row) override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
};
