#pragma once
// Every message box of the program shows its text through here, so that no text, however long,
// makes a box larger than the screen, slow to lay out or impossible to close: the box shows as
// many lines as a screen holds, each line no longer than a box is wide, cut with "…"; the whole
// text of a cut message goes to the diagnostic log.

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

#include <cstddef>

class wxWindow;

// How much text a box shows: lines as the box lays them out (a long line wraps to several) and
// characters of one line of the text.
struct MessageBoxLimits
{
    size_t lines;
    size_t lineLength;
};

// The limits for a box on the screen of the window (the first screen without one).
MessageBoxLimits MessageBoxLimitsFor(const wxWindow* window);

// The part of the text a box shows within the limits: whole lines while they fit, a line longer
// than the limit cut with "…", and a last line "…" when lines are left out. Runs of characters
// without a space that are wider than a box are broken, since the box would not wrap them.
wxString BoundMessageText(const wxString& text, const MessageBoxLimits& limits);

// The message dialog of the toolkit with the text bounded for the screen of its parent. Its class
// stays the toolkit's, so what answers message dialogs answers it.
class zpCMessageBox : public wxMessageDialog
{
public:
    zpCMessageBox(wxWindow* parent, const wxString& message, const wxString& caption,
                  long style = wxOK | wxCENTRE);
};

// A modal zpCMessageBox; the result is wxYES, wxNO, wxCANCEL or wxOK as of wxMessageBox.
int ShowMessageBox(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                   wxWindow* parent = nullptr);

// Logs the text as an error as it stands. The toolkit's formatted logging prints through the C
// library's wide printf, which takes many seconds over a text of megabytes, such as a script's
// error.
void LogErrorText(const wxString& text);

// The log target of the running program: errors and warnings shown in a bounded message box, all
// that gathered since the last one in one box, newest last.
class zpCMessageBoxLog : public wxLogGui
{
private:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
    void DoShowMultipleLogMessages(const wxArrayString& messages, const wxArrayInt& severities,
                                   const wxArrayLong& times, const wxString& title, int style) override;
};
