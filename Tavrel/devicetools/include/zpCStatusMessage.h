#pragma once
// The status line of a device-tool page: one static text of the page's panel that shows what
// went wrong with the user's input (in red) or what the page did (in the normal text colour).
// Two lines are reserved for it when it is bound, so a message does not shift the layout.

#include <wx/string.h>

class wxStaticText;

class zpCStatusMessage
{
public:
    // Not bound yet: every operation does nothing until Associate.
    zpCStatusMessage() = default;
    // Bound to `text` at once (no preconditions).
    explicit zpCStatusMessage(wxStaticText* text);

    // Preconditions: `text` is not null and nothing is bound yet (zpPrecondException).
    void Associate(wxStaticText* text);

    void Clear();
    void ShowError(const wxString& message);
    void ShowMessage(const wxString& message);

    // The message shown now (before wrapping), and whether it is an error.
    const wxString& GetText() const { return m_message; }
    bool IsError() const { return m_error; }

private:
    void Bind(wxStaticText* text);
    void Show(const wxString& message);
    int AvailableWidth() const;

    wxStaticText* m_text = nullptr;
    wxString m_message;
    bool m_error = false;
};
