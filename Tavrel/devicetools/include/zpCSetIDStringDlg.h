#pragma once
// The dialog in which the user edits the device ID string, a text of at most 32 characters that
// the board stores. It shows the board's product, serial number and firmware version beside the
// field; it does not touch the device itself: the device window writes the text on "Apply".

#include "zpCDeviceDialog.h"
#include "zpTavrelTypes.h"

class wxTextCtrl;

class zpCSetIDStringDlg : public zpCDeviceDialog
{
public:
    static constexpr int MAX_ID_LENGTH = 32;

    zpCSetIDStringDlg(wxWindow* parent, const zpTDeviceInfo& info);
    ~zpCSetIDStringDlg() override;

    // The text of the field as typed.
    wxString GetDeviceIDString() const;
    wxString GetDisconnectedMessage() const override;

    wxTextCtrl* GetTextField() const { return m_text; }

    // The text as the device stores it: 7-bit ASCII, every other character an underscore.
    static std::string ToDeviceID(const wxString& text);

private:
    wxTextCtrl* m_text = nullptr;
};
