/*
 * A text control bound to one 32-bit profile field, through a validator that limits the range.
 * AssociateWith must be called once, before IsModified can report a change.
 */
#include "ProfileFieldTextCtrl.h"

#include "zpPrecondException.h"

#include <wx/valnum.h>

wxIMPLEMENT_DYNAMIC_CLASS(ProfileFieldTextCtrl, wxTextCtrl);

ProfileFieldTextCtrl::~ProfileFieldTextCtrl()
{
    wxASSERT_MSG(m_value, "Forgot to call AssociateWith()?");
}

void ProfileFieldTextCtrl::AssociateWith(uint32_t* field, uint32_t maximum)
{
    if (m_value)
        throw zpPrecondException("Should only be initialized once", "ProfileFieldTextCtrl::AssociateWith",
                                 __FILE__, __LINE__);
    m_value = field;
    wxIntegerValidator<uint32_t> validator(field);
    // A maximum of 0 stands for no limit, the full 32-bit range.
    validator.SetRange(0, maximum ? maximum : 0xFFFFFFFFu);
    SetValidator(validator);
}

bool ProfileFieldTextCtrl::IsModified() const
{
    if (!wxTextCtrl::IsModified() || !m_value)
        return false;
    const wxString text = GetValue();
    if (text.empty() || !text.IsNumber())
        return false;
    unsigned long long number = 0;
    if (!text.ToULongLong(&number, 10))
        return false;
    // Typing 5 over a stored 5 sets the toolkit's modified flag but is no change here.
    return number != *m_value;
}
