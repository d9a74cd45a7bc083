#pragma once
// An editor of settings pages shown as one modal dialog: a notebook with a tab per page, OK and
// Cancel. Every showing makes the pages' windows anew and fills them from their data; OK
// validates every page and takes over the data of each, Cancel takes over none. Show returns
// once the dialog is closed. The toolkit's own editor is modeless here and never takes over
// its pages' data, so the preferences dialog and the device settings editor use this one.

#include <memory>
#include <vector>

#include <wx/preferences.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

class zpCPreferencesEditor
{
public:
    // An empty title gives the dialog the application's display name.
    explicit zpCPreferencesEditor(const wxString& title = wxString());
    virtual ~zpCPreferencesEditor();

    zpCPreferencesEditor(const zpCPreferencesEditor&) = delete;
    zpCPreferencesEditor& operator=(const zpCPreferencesEditor&) = delete;

    // Takes ownership of the page; pages appear in the order they were added.
    void AddPage(wxPreferencesPage* page);
    std::size_t GetPageCount() const { return m_pages.size(); }

    virtual void Show(wxWindow* parent);
    // Ends the dialog being shown as cancelled; nothing happens when none is shown.
    void Dismiss();
    // The dialog while it is shown, else null.
    wxDialog* GetShownDialog() const;

private:
    wxString m_title;
    std::vector<std::unique_ptr<wxPreferencesPage>> m_pages;
    wxDialog* m_shown = nullptr;
};
