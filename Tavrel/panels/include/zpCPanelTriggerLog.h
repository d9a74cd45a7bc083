#pragma once
// A list of "Time", "Source" and "Message" rows: one row whenever a configured trigger-out bit
// fires, and one for every message a script adds.

#include "zpCEventHandler.h"
#include "zpCTavrelMT.h"

#include <wx/listctrl.h>

#include <cstdint>
#include <vector>

class zpCPanelTriggerLog : public wxListCtrl, public zpCEventHandler
{
public:
    // Widths of the "Time" and "Source" columns, and what the "Message" column leaves of the
    // control's width for them and the borders.
    static constexpr int TIME_WIDTH = 80;
    static constexpr int SOURCE_WIDTH = 80;
    static constexpr int MESSAGE_MARGIN = 164;

    zpCPanelTriggerLog() = default;
    ~zpCPanelTriggerLog() override;

    // A report-mode list with the three columns; the style is not used.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    // Subscribes to the endpoint's trigger-outs once, however many entries it has.
    void SetDevice(const zpCTavrelMT& device);
    void AddTrigger(uint8_t endpoint, uint8_t bit, const wxString& message);
    void OnTrigger(const Event& event);
    // A row with the given source text, which need not look like an endpoint.
    void AddMessageFromScript(const wxString& source, const wxString& message);

private:
    struct Entry
    {
        uint8_t endpoint;
        uint8_t bit;
        wxString message;
    };

    void AppendRow(const wxString& time, const wxString& source, const wxString& message);

    std::vector<Entry> entries;
    zpCTavrelMT device;
};
