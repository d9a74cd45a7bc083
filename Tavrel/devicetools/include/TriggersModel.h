#pragma once

#include "ResetProfileEntriesModel.h"

// The trigger-ins: endpoint address (0x40 to 0x5F) and the mask of bits to pulse.
class TriggersModel : public ResetProfileEntriesModel
{
public:
    using ResetProfileEntriesModel::ResetProfileEntriesModel;
    bool AreAddressesEditable() const override { return true; }
    unsigned GetMaxRows() const override { return ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES; }
    unsigned GetRowCount() const override { return Profile().triggerEntryCount; }
    void DoAddRow() override;
    void DoRemoveRow(unsigned row) override;
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned row, unsigned column) override;
};
