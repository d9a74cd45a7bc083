/*
 * Shows a device's product, serial number and firmware version as fixed text and offers its ID
 * string for editing. The constructor fills the controls from the device information, on the
 * content panel the base dialog supplies. GetDeviceIDString hands back the field's text as typed,
 * and ToDeviceID turns such text into ASCII bytes. Nothing here sends the ID to the device.
 */
#include "zpCSetIDStringDlg.h"

#include "FirmwareVersionText.h"
#include "ThemeColors.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
const ThemeColor kValueColour = {wxColour(0, 0, 255), wxColour(0, 255, 255)};
} // namespace

zpCSetIDStringDlg::zpCSetIDStringDlg(wxWindow* parent, const zpTDeviceInfo& info)
    : zpCDeviceDialog(zpFieldText(info.serialNumber), parent, _("Set Device ID String"), _("Apply"))
{
    wxPanel* page = GetContentPanel();
    const int border = wxSizerFlags::GetDefaultBorder();
    auto* grid = new wxFlexGridSizer(2, border, border);
    grid->AddGrowableCol(1, 1);

    auto addRow = [&](const wxString& label, wxWindow* value, long labelStyle = 0)
    {
        grid->Add(new wxStaticText(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, labelStyle), 0,
                  wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        grid->Add(value, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    };
    auto valueText = [&](const wxString& text)
    {
        auto* value = new wxStaticText(page, wxID_ANY, text);
        SetThemeForeground(value, kValueColour);
        return value;
    };
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so such a field shows as
    // blank.
    addRow(_("Product:"), valueText(wxString::FromUTF8(zpFieldText(info.productName))));
    addRow(_("Serial number:"), valueText(wxString::FromUTF8(zpFieldText(info.serialNumber))));
    addRow(_("Firmware version:"),
           valueText(FirmwareVersionText(info.deviceMajorVersion, info.deviceMinorVersion)), wxALIGN_RIGHT);
    m_text = new wxTextCtrl(page, wxID_ANY, wxString::FromUTF8(zpFieldText(info.deviceID)), wxDefaultPosition,
                            wxSize(page->FromDIP(150), -1), 0, wxDefaultValidator, "text");
    // The limit counts characters, and ToDeviceID makes one byte of each.
    m_text->SetMaxLength(MAX_ID_LENGTH);
    addRow(_("Device ID:"), m_text);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 1, wxEXPAND | wxALL, border);
    page->SetSizer(box);
    // Must follow the page's SetSizer: the minimum size is computed from the rows present now.
    GetSizer()->SetSizeHints(this);
    // The field is the dialog's one input: what the user types goes there, not to the default
    // button, which the toolkit would focus first.
    m_text->SetFocus();
}

zpCSetIDStringDlg::~zpCSetIDStringDlg() = default;

wxString zpCSetIDStringDlg::GetDeviceIDString() const
{
    return m_text->GetValue();
}

wxString zpCSetIDStringDlg::GetDisconnectedMessage() const
{
    return _("Its serial number cannot be changed any more.");
}

// Replaces each character outside ASCII with one underscore, so "Büro" becomes "B_ro"; empty text
// gives an empty ID.
std::string zpCSetIDStringDlg::ToDeviceID(const wxString& text)
{
    std::string id;
    id.reserve(text.length());
    for (wxUniChar c : text)
        id.push_back(c.GetValue() < 0x80 ? static_cast<char>(c.GetValue()) : '_');
    return id;
}
