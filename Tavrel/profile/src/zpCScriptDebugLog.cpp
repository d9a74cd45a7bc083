/*
 * Holds the messages of a script debug log, each with its time, in a bounded list, and shows them
 * in a frame with one row per message. A message reaches the model through Add, is cut to length,
 * appended and reported to the view, and then the oldest rows go until both the entry limit and
 * the character limit are met. A row number is an index into m_entries, so a change to the list
 * has to be followed by the matching row notification. The model can hold entries before a frame
 * is built around it.
 */
#include "zpCScriptDebugLog.h"

#include "ProgramImages.h"
#include "zpCMessageBox.h"

#include <wx/artprov.h>
#include <wx/sizer.h>

#include <stdexcept>

wxString zpCLogListModel::GetColumnType(unsigned int column) const
{
    switch (column)
    {
    case 0:
        return "wxDataViewIconText";
    case 1:
        return "string";
    default:
        throw std::runtime_error("Internal error: Invalid column index.");
    }
}

wxString zpCLogListModel::FormatTimestamp(const wxDateTime& timestamp)
{
    // %l is the wxWidgets specifier for milliseconds, so seven seconds and 42 ms past 09:05 gives
    // [09:05:07.042].
    return timestamp.Format("[%H:%M:%S.%l]");
}

void zpCLogListModel::GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const
{
    // at() throws std::out_of_range for a row past the end.
    const LogEntry& entry = m_entries.at(row);
    switch (column)
    {
    case 0:
        value << wxDataViewIconText(FormatTimestamp(entry.timestamp), m_icon);
        break;
    case 1:
        value = entry.message;
        break;
    default:
        throw std::runtime_error("Internal error: Invalid column index.");
    }
}

wxString zpCLogListModel::DroppedNote()
{
    return wxString::Format(_("Older entries were dropped: the log keeps its newest entries, at most %zu of "
                              "them and %zu characters in all."),
                            MAX_ENTRIES, MAX_CHARACTERS);
}

void zpCLogListModel::Append(LogEntry entry)
{
    // Keeps one character less than the limit and adds an ellipsis, so a cut message is exactly
    // MAX_MESSAGE_LENGTH long; one of just that length stays whole.
    if (entry.message.length() > MAX_MESSAGE_LENGTH)
        entry.message = entry.message.Left(MAX_MESSAGE_LENGTH - 1) + wxUniChar(0x2026);
    // Counted after the cut and before the move, which may leave the message empty.
    m_characters += entry.message.length();
    m_entries.push_back(std::move(entry));
    // The view has to know of the new row before DropOldest reports changes to a list that already
    // contains it.
    RowAppended();
    DropOldest();
}

void zpCLogListModel::Add(const wxString& message)
{
    Append({wxDateTime::UNow(), message});
}

// The first overflow turns row 0 into the note; from then on the note stays in front and the
// entries behind it go, oldest first. If the limit were 3 entries, a, b, c, d would become note,
// c, d, and adding e would give note, d, e.
void zpCLogListModel::DropOldest()
{
    const auto full = [this] { return m_entries.size() > MAX_ENTRIES || m_characters > MAX_CHARACTERS; };
    if (!full())
        return;
    if (!m_dropped)
    {
        // The note takes the place of the oldest entry.
        m_characters -= m_entries.front().message.length();
        m_entries.front() = {m_entries.front().timestamp, DroppedNote()};
        // The note is counted like an entry, so the total stays the sum of all lengths in the
        // list.
        m_characters += m_entries.front().message.length();
        m_dropped = true;
        RowChanged(0);
    }
    size_t dropped = 0;
    // Stops at two entries, the note and the newest message, even if those two exceed the
    // character limit.
    while (full() && m_entries.size() > 2)
    {
        m_characters -= m_entries[1].message.length();
        m_entries.erase(m_entries.begin() + 1);
        ++dropped;
    }
    // The note is row 0, so a single removed row was row 1. Several removals are reported together
    // as a new row count.
    if (dropped == 1)
        RowDeleted(1);
    else if (dropped > 1)
        Reset(static_cast<unsigned int>(m_entries.size()));
}

void zpCLogListModel::Clear()
{
    // Swapping with an empty deque gives the memory back, which clear() need not do.
    std::deque<LogEntry>().swap(m_entries);
    m_characters = 0;
    // The next overflow after a clear puts in a note again.
    m_dropped = false;
    Reset(0);
}

zpCScriptDebugLog::zpCScriptDebugLog(wxWindow* parent, const wxString& title, zpCLogListModel* model)
    : wxFrame(parent, wxID_ANY, wxString::Format(_("Script Debug Log (%s)"), title), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    SetIcons(GetIconBundle("tavrel_log"));
    // Only the device window destroys the log.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });

    m_view = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxDV_NO_HEADER | wxDV_ROW_LINES, wxDefaultValidator, "dataviewCtrl");
    m_view->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &zpCScriptDebugLog::OnRowActivated, this);

    const wxIcon icon = wxArtProvider::GetIcon(wxART_FIND, wxART_BUTTON);
    m_model = model;
    // Set before the view is attached, so the first rows it draws have the icon.
    m_model->SetIcon(icon);
    m_view->AssociateModel(m_model);

    // The sample is as wide as a timestamp, with an underscore of room on either side.
    const int width = m_view->GetTextExtent("_[00:00:00.000]_").GetWidth() + icon.GetWidth();
    m_view->AppendColumn(new wxDataViewColumn(
        wxString(), new wxDataViewIconTextRenderer("wxDataViewIconText", wxDATAVIEW_CELL_ACTIVATABLE), 0,
        width, wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE));
    m_view->AppendColumn(
        new wxDataViewColumn(wxString(), new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_ACTIVATABLE), 1,
                             wxCOL_WIDTH_DEFAULT, wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, wxSizerFlags(1).Expand());
    SetSizer(sizer);
    // The model may already hold entries from before the frame was made.
    ShowNewest();
}

void zpCScriptDebugLog::AddMessage(const wxString& message)
{
    m_model->Add(message);
    ShowNewest();
}

void zpCScriptDebugLog::ShowNewest()
{
    const size_t entries = m_model->GetEntries().size();
    // The count is unsigned, so subtracting one from an empty log's zero would wrap around.
    if (entries > 0)
        m_view->EnsureVisible(m_model->GetItem(static_cast<unsigned int>(entries - 1)));
}

void zpCScriptDebugLog::Clear()
{
    m_model->Clear();
}

wxString zpCScriptDebugLog::GetRowDetails(unsigned int row) const
{
    const LogEntry& entry = m_model->GetEntries().at(row);
    return wxString::Format("Message: \"%s\"\nTimestamp: %s", entry.message,
                            zpCLogListModel::FormatTimestamp(entry.timestamp));
}

// Every device window has a log, hidden until asked for, and the toolkit's list would otherwise
// go through its columns in every round of idle processing. What the list puts off for idle time
// (a redraw, scrolling to the newest row) is done in the first round after the log is shown.
bool zpCScriptDebugLog::SendIdleEvents(wxIdleEvent& event)
{
    return IsShown() && wxFrame::SendIdleEvents(event);
}

void zpCScriptDebugLog::OnRowActivated(wxDataViewEvent& event)
{
    if (!event.GetItem().IsOk())
        return;
    const unsigned int row = m_model->GetRow(event.GetItem());
    // Keeps a stale item from reaching the at() in GetRowDetails, which would throw.
    if (row >= m_model->GetEntries().size())
        return;
    ShowMessageBox(GetRowDetails(row), _("Script Debug Log"), wxOK, nullptr);
}
