#pragma once

#include "zpCEditableTable.h"
#include "zpTavrelTypes.h"

#include <wx/variant.h>

#include <cstddef>
#include <cstdint>

// The rows of one of the profile's lists, stored in the edited profile itself.
class ResetProfileEntriesModel : public EditableTableModel
{
public:
    enum Column : unsigned
    {
        AddressColumn = 0,
        ValueColumn = 1,
    };

    explicit ResetProfileEntriesModel(zpTFPGAResetProfile* profile) : m_profile(profile) {}

    // The cells hold the profile's 32-bit words as the toolkit's "long" variants.
    static uint32_t ToU32(const wxVariant& variant) { return static_cast<uint32_t>(variant.GetLong()); }
    static wxVariant FromU32(uint32_t value) { return wxVariant(static_cast<long>(value)); }

    virtual bool AreAddressesEditable() const = 0;
    virtual unsigned GetMaxRows() const = 0;
    // The rows the profile holds now.
    virtual unsigned GetRowCount() const = 0;

    // EditableTableModel
    bool IsFull() const override { return GetCount() >= GetMaxRows(); }
    unsigned GetEditColumnOnAdd() const override { return NoEditColumn; }

    // wxDataViewIndexListModel
    unsigned GetColumnCount() const override { return 2; }
    wxString GetColumnType(unsigned column) const override;
    bool IsEnabledByRow(unsigned, unsigned) const override { return true; }

protected:
    zpTFPGAResetProfile& Profile() const { return *m_profile; }

    // The register and trigger lists: entries of {address, second word} and their count.
    template <typename Entry, size_t N> static void AddEntry(Entry (&entries)[N], uint32_t& count)
    {
        if (count >= N)
            return;
        entries[count] = Entry{0, 0};
        ++count;
    }

    template <typename Entry, size_t N>
    static void RemoveEntry(Entry (&entries)[N], uint32_t& count, unsigned row)
    {
        if (row >= count || count > N)
            return;
        for (unsigned i = row; i + 1 < count; ++i)
            entries[i] = entries[i + 1];
        entries[count - 1] = Entry{0, 0};
        --count;
    }

private:
    zpTFPGAResetProfile* m_profile;
};
