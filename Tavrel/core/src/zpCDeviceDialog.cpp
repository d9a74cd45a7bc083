/*
 * Modal dialog tied to one device by serial number, which changes to a red notice when that device
 * is disconnected. The constructor builds a book with an empty content panel above the OK and
 * Cancel buttons. ShowModal subscribes to disconnections only while the dialog runs, and
 * OnDeviceDisconnected then slides in a page with the notice.
 */
#include "zpCDeviceDialog.h"

#include "DialogFocus.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
constexpr unsigned PAGE_EFFECT_MS = 1000;

} // namespace

zpCDeviceDialog::zpCDeviceDialog(const std::string& serialNumber, wxWindow* parent, const wxString& title,
                                 const wxString& okLabel)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      zpCDisconnectHandler(serialNumber)
{
    m_book = new wxSimplebook(this, wxID_ANY);
    m_book->SetEffects(wxSHOW_EFFECT_SLIDE_TO_BOTTOM, wxSHOW_EFFECT_SLIDE_TO_BOTTOM);
    m_book->SetEffectsTimeouts(PAGE_EFFECT_MS, PAGE_EFFECT_MS);
    m_content = new wxPanel(m_book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    m_book->AddPage(m_content, wxString(), true);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_book, 1, wxEXPAND);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
               wxSizerFlags::GetDefaultBorder());
    SetSizer(sizer);
    ActivateWhenShown(this);

    if (!okLabel.empty())
    {
        // Works only after the button sizer above has created the buttons.
        if (auto* ok = dynamic_cast<wxButton*>(FindWindow(wxID_OK)))
            ok->SetLabel(okLabel);
    }
}

zpCDeviceDialog::~zpCDeviceDialog() = default;

int zpCDeviceDialog::ShowModal()
{
    // Subscribed before the modal loop starts, so a disconnection during it is reported. Every way
    // out after this must unsubscribe, the exception path included.
    zpCDisconnectHandler::Subscribe();
    int result = wxID_CANCEL;
    try
    {
        result = wxDialog::ShowModal();
    }
    catch (...)
    {
        zpCDisconnectHandler::Unsubscribe();
        throw;
    }
    zpCDisconnectHandler::Unsubscribe();
    return result;
}

void zpCDeviceDialog::OnDeviceDisconnected()
{
    // OK is disabled because the device is gone; Cancel stays as the way out.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Disable();

    auto* page = new wxPanel(m_book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    const wxString text = wxString::Format(_("Device with serial number \"%s\"\nwas disconnected.\n"),
                                           wxString::FromUTF8(GetDisconnectSerialNumber())) +
                          "\n" + GetDisconnectedMessage();
    auto* label = new wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    label->SetForegroundColour(*wxRED);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer(1);
    sizer->Add(label, 0, wxALIGN_CENTER | wxALL, wxSizerFlags::GetDefaultBorder());
    sizer->AddStretchSpacer(1);
    page->SetSizer(sizer);

    // Selects the new page at once. The content panel stays in the book, hidden, so pointers to
    // its controls remain valid.
    m_book->AddPage(page, wxString(), true);
}
