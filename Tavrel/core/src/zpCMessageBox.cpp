#include "zpCMessageBox.h"

#include "DialogFocus.h"
#include "platform/debugout.h"

#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace
{

const wxUniChar kEllipsis(0x2026);

// The toolkit's box wraps its text at about sixty average characters; a run of characters
// without a space is never wrapped, so it is broken at this many.
constexpr size_t kMostColumns = 60;
// What a box needs beside its text (title bar, icon margins, buttons), in pixels.
constexpr int kBoxFrame = 160;

bool IsSpace(wxUniChar c)
{
    return c == ' ' || c == '\t';
}

// Whether what follows is a last line that fits one line of the box: the scan ends after that.
bool IsShortLastLine(wxString::const_iterator from, wxString::const_iterator end, size_t rowLength)
{
    for (size_t length = 0; from != end; ++from, ++length)
    {
        if (*from == '\n' || length >= rowLength)
            return false;
    }
    return true;
}

} // namespace

MessageBoxLimits MessageBoxLimitsFor(const wxWindow* window)
{
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // The widest common letter, so that a line of them still fits.
    const wxSize letter = dc.GetTextExtent("W");
    const int lineHeight = std::max(1, dc.GetCharHeight());
    const size_t columns =
        std::clamp<size_t>(static_cast<size_t>(area.width * 4 / 5 / std::max(1, letter.x)), 20, kMostColumns);
    const size_t lines = std::clamp<size_t>(
        static_cast<size_t>(std::max(0, area.height * 4 / 5 - kBoxFrame) / lineHeight), 4, 60);
    return {lines, columns};
}

wxString BoundMessageText(const wxString& text, const MessageBoxLimits& limits)
{
    const size_t columns = std::max<size_t>(limits.lineLength, 4);
    // The box wraps at spaces, which leaves lines shorter than it could hold: a line of text is
    // counted as one line of the box per three quarters of its width.
    const size_t rowLength = std::max<size_t>(columns * 3 / 4, 1);
    const size_t rows = std::max<size_t>(limits.lines, 2);

    wxString shown;
    // The last character gives way to the "…", so the cut line is no longer than a full one.
    const auto cutHere = [&shown]
    {
        if (!shown.empty() && shown.Last() != '\n')
            shown.RemoveLast();
        return shown + kEllipsis;
    };
    size_t row = 0;      // lines of the box used, less the one being filled
    size_t inRow = 0;    // characters in the line being filled
    size_t unbroken = 0; // characters since the last space or line end
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c == '\n')
        {
            if (std::next(it) == text.end())
                return shown + (row + 1 >= rows ? wxString() : wxString(c));
            if (row + 1 >= rows)
                return cutHere();
            // Lines are left out: the last line says so, unless the one left is short.
            if (row + 2 >= rows && !IsShortLastLine(std::next(it), text.end(), rowLength))
                return shown + '\n' + kEllipsis;
            shown += c;
            ++row;
            inRow = 0;
            unbroken = 0;
            continue;
        }
        if (unbroken == columns && !IsSpace(c))
        {
            // Broken where the box would not break it.
            if (row + 1 >= rows)
                return cutHere();
            shown += '\n';
            ++row;
            inRow = 0;
            unbroken = 0;
        }
        else if (inRow == rowLength)
        {
            if (row + 1 >= rows)
                return cutHere();
            ++row;
            inRow = 0;
        }
        shown += c;
        ++inRow;
        unbroken = IsSpace(c) ? 0 : unbroken + 1;
    }
    return shown;
}

namespace
{

wxString BoundForBox(const wxString& message, const wxWindow* parent)
{
    wxString shown = BoundMessageText(message, MessageBoxLimitsFor(parent));
    if (shown != message)
        zpPlatform::OutputDebugText("A message box shows part of its text; the whole text:\n" +
                                    message.utf8_string() + "\n");
    return shown;
}

} // namespace

zpCMessageBox::zpCMessageBox(wxWindow* parent, const wxString& message, const wxString& caption, long style)
    : wxMessageDialog(parent, BoundForBox(message, parent), caption, style)
{
}

namespace
{

// The toolkit's box is made inside its modal run and left where the window system puts it, which
// without a window manager is the screen's top-left corner, away from the window it belongs to.
// While a box runs, a box given a parent is told, as it is made real, to stand centred on it.
gboolean CentreOnParent(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_MESSAGE_DIALOG(object) && gtk_window_get_transient_for(GTK_WINDOW(object)))
        gtk_window_set_position(GTK_WINDOW(object), GTK_WIN_POS_CENTER_ON_PARENT);
    return TRUE;
}

class CentredBoxes
{
public:
    CentredBoxes()
        : m_signal(g_signal_lookup("realize", GTK_TYPE_WIDGET)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, CentreOnParent, nullptr, nullptr))
    {
    }
    ~CentredBoxes() { g_signal_remove_emission_hook(m_signal, m_hook); }

    CentredBoxes(const CentredBoxes&) = delete;
    CentredBoxes& operator=(const CentredBoxes&) = delete;

private:
    guint m_signal;
    gulong m_hook;
};

} // namespace

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    // Without a parent, the box belongs to the window the user works in, not to whichever window
    // the toolkit would pick.
    if (!parent)
        parent = ActiveTopLevelWindow();
    zpCMessageBox box(parent, message, caption, style);
    const zpCFocusReturn focusReturn(parent);
    const CentredBoxes centred;
    switch (box.ShowModal())
    {
    case wxID_OK:
        return wxOK;
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    default:
        return wxCANCEL;
    }
}

void LogErrorText(const wxString& text)
{
    // As the toolkit's logging macros do: nothing while logging is off (wxLogNull).
    if (wxLog::IsLevelEnabled(wxLOG_Error, wxLOG_COMPONENT))
        wxLog::OnLog(wxLOG_Error, text, wxLogRecordInfo(__FILE__, __LINE__, __func__, wxLOG_COMPONENT));
}

void zpCMessageBoxLog::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style)
{
    ShowMessageBox(message, title, wxOK | style);
}

void zpCMessageBoxLog::DoShowMultipleLogMessages(const wxArrayString& messages, const wxArrayInt&,
                                                 const wxArrayLong&, const wxString& title, int style)
{
    wxString text;
    for (const wxString& message : messages)
    {
        if (!text.empty())
            text += "\n\n";
        text += message;
    }
    ShowMessageBox(text, title, wxOK | style);
}
