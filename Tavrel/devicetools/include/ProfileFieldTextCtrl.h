#pragma once

#include <wx/textctrl.h>

#include <cstdint>

// A text field bound to one 32-bit field of the edited profile through an unsigned integer
// validator. The panel's resource creates it by its class name.
class ProfileFieldTextCtrl : public wxTextCtrl
{
public:
    ProfileFieldTextCtrl() = default;
    ~ProfileFieldTextCtrl() override;

    // Once only. `maximum` 0 stands for 4294967295.
    void AssociateWith(uint32_t* field, uint32_t maximum);

    // The user typed a whole decimal number that differs from the bound field.
    bool IsModified() const override;

private:
    uint32_t* m_value = nullptr;

    wxDECLARE_DYNAMIC_CLASS(ProfileFieldTextCtrl);
};
