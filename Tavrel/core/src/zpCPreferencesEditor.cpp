#include "zpCPreferencesEditor.h"

#include "DialogFocus.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace
{

// The dialog of one showing: the pages' windows in a notebook. Taking data to and from the
// window, and validating, go to each page in turn; a page that refuses is brought to the front.
class zpCPreferencesDialog : public wxDialog
{
public:
    zpCPreferencesDialog(wxWindow* parent, const wxString& title,
                         const std::vector<std::unique_ptr<wxPreferencesPage>>& pages)
        : wxDialog(parent, wxID_ANY, title.empty() ? wxTheApp->GetAppDisplayName() : title, wxDefaultPosition,
                   wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "preferences")
    {
        m_book = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "preferences_book");
        for (const auto& page : pages)
            if (wxWindow* window = page->CreateWindow(m_book))
                m_book->AddPage(window, page->GetName());

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_book, 1, wxEXPAND | wxALL, wxSizerFlags::GetDefaultBorder());
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
                   wxSizerFlags::GetDefaultBorder());
        SetSizerAndFit(sizer);
        // The keys go to the first page's controls from the start, not after a click in the dialog.
        ActivateWhenShown(this, [book = m_book] { return book->GetCurrentPage(); });
    }

    bool TransferDataToWindow() override
    {
        return ForEachPage([](wxWindow* page) { return page->TransferDataToWindow(); });
    }
    bool Validate() override
    {
        return ForEachPage([](wxWindow* page) { return page->Validate(); });
    }
    bool TransferDataFromWindow() override
    {
        return ForEachPage([](wxWindow* page) { return page->TransferDataFromWindow(); });
    }

private:
    template <typename Step> bool ForEachPage(Step step)
    {
        for (std::size_t i = 0; i < m_book->GetPageCount(); ++i)
        {
            if (!step(m_book->GetPage(i)))
            {
                m_book->SetSelection(i);
                return false;
            }
        }
        return true;
    }

    wxNotebook* m_book = nullptr;

    wxDECLARE_CLASS(zpCPreferencesDialog);
};

wxIMPLEMENT_CLASS(zpCPreferencesDialog, wxDialog);

} // namespace

zpCPreferencesEditor::zpCPreferencesEditor(const wxString& title) : m_title(title) {}

zpCPreferencesEditor::~zpCPreferencesEditor()
{
    Dismiss();
}

void zpCPreferencesEditor::AddPage(wxPreferencesPage* page)
{
    m_pages.emplace_back(page);
}

void zpCPreferencesEditor::Show(wxWindow* parent)
{
    zpCPreferencesDialog dialog(parent, m_title, m_pages);
    // Whatever the pages' data changed behind it, the window it was opened from is active again.
    const zpCFocusReturn focusReturn(parent);
    m_shown = &dialog;
    try
    {
        dialog.ShowModal();
    }
    catch (...)
    {
        m_shown = nullptr;
        throw;
    }
    m_shown = nullptr;
}

void zpCPreferencesEditor::Dismiss()
{
    if (m_shown && m_shown->IsModal())
        m_shown->EndModal(wxID_CANCEL);
}

wxDialog* zpCPreferencesEditor::GetShownDialog() const
{
    return m_shown;
}
