#pragma once
// The script debug log of a device window: a frame listing, one row each, the messages its
// scripts write with DebugLog, each with the time it was written. Closing it hides it; it keeps
// its entries while hidden and lives as long as its device window. The entries live in the list's
// model, which the device window keeps from its start: the frame is built only when it is first
// wanted and then shows every entry written before.
//
// The log keeps its newest entries only: at most MAX_ENTRIES of them and MAX_CHARACTERS of
// message text in all, each message cut to MAX_MESSAGE_LENGTH characters. Once older entries
// were dropped, its first row says so.

#include <wx/dataview.h>
#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/icon.h>

#include <deque>

struct LogEntry
{
    wxDateTime timestamp; // millisecond resolution
    wxString message;
};

class zpCLogListModel : public wxDataViewVirtualListModel
{
public:
    static constexpr size_t MAX_ENTRIES = 10000;
    static constexpr size_t MAX_CHARACTERS = 4 * 1024 * 1024;
    static constexpr size_t MAX_MESSAGE_LENGTH = 64 * 1024;

    zpCLogListModel() : wxDataViewVirtualListModel(0) {}

    unsigned int GetColumnCount() const override { return 2; }
    // Column 0 "wxDataViewIconText", column 1 "string"; others throw std::runtime_error.
    wxString GetColumnType(unsigned int column) const override;
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override;
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

    void Append(LogEntry entry);
    // An entry of the message, written now.
    void Add(const wxString& message);
    void Clear();
    // The icon of the time column.
    void SetIcon(const wxIcon& icon) { m_icon = icon; }
    const std::deque<LogEntry>& GetEntries() const { return m_entries; }

    // "[HH:MM:SS.mmm]" in local time.
    static wxString FormatTimestamp(const wxDateTime& timestamp);
    // The text of the first row once older entries were dropped.
    static wxString DroppedNote();

private:
    void DropOldest();

    std::deque<LogEntry> m_entries;
    size_t m_characters = 0; // of all messages in m_entries
    bool m_dropped = false;  // the first entry is the note
    wxIcon m_icon;
};

class zpCScriptDebugLog : public wxFrame
{
public:
    // The title is "Script Debug Log (<title>)"; the device window passes its serial number. The
    // frame lists the entries of the model, those written so far among them, and scrolls to the
    // newest.
    zpCScriptDebugLog(wxWindow* parent, const wxString& title, zpCLogListModel* model);

    void AddMessage(const wxString& message);
    void Clear();

    wxDataViewCtrl* GetView() const { return m_view; }
    zpCLogListModel* GetModel() const { return m_model; }
    // The text of the box a row's activation shows.
    wxString GetRowDetails(unsigned int row) const;

    // A hidden log takes no part in idle processing.
    bool SendIdleEvents(wxIdleEvent& event) override;

private:
    // Scrolls to the newest entry, if there is one.
    void ShowNewest();
    void OnRowActivated(wxDataViewEvent& event);

    wxDataViewCtrl* m_view = nullptr;
    zpCLogListModel* m_model = nullptr; // held by the view and by its owner
};
