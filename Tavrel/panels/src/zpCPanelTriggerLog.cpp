#include "zpCPanelTriggerLog.h"

#include "ThemeColors.h"
#include "zpCTavrel.h"
#include "zpTriggerBit.h"

#include <wx/datetime.h>

namespace
{
wxString CurrentTime()
{
    return wxDateTime::Now().Format("%H:%M:%S");
}
} // namespace

zpCPanelTriggerLog::~zpCPanelTriggerLog()
{
    // The device window removed every handler from the device before destroying the panels.
    DestroySubscriptions();
}

bool zpCPanelTriggerLog::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                long /*style*/)
{
    if (!wxListCtrl::Create(parent, id, position, size, wxLC_REPORT))
        return false;
    InsertColumn(0, _("Time"), wxLIST_FORMAT_LEFT, TIME_WIDTH);
    InsertColumn(1, _("Source"), wxLIST_FORMAT_LEFT, SOURCE_WIDTH);
    // Without a width of its own (or one too small for the other columns) the message column would
    // come out negative: it is then as wide as its heading.
    const int messageWidth = size.x - MESSAGE_MARGIN;
    InsertColumn(2, _("Message"), wxLIST_FORMAT_LEFT,
                 messageWidth > 0 ? messageWidth : wxLIST_AUTOSIZE_USEHEADER);
    FollowAppearanceInList(this);
    return true;
}

void zpCPanelTriggerLog::SetDevice(const zpCTavrelMT& holder)
{
    device = holder;
    if (device.HasDevice())
        device.Lock()->AddEventHandler(this);
}

void zpCPanelTriggerLog::AddTrigger(uint8_t endpoint, uint8_t bit, const wxString& message)
{
    bool subscribed = false;
    for (const Entry& entry : entries)
        subscribed = subscribed || entry.endpoint == endpoint;
    if (!subscribed)
        Subscribe(endpoint, TriggerOutEvent, &zpCPanelTriggerLog::OnTrigger);
    entries.push_back({endpoint, bit, message});
}

void zpCPanelTriggerLog::OnTrigger(const Event& event)
{
    const wxString time = CurrentTime();
    for (const Entry& entry : entries)
    {
        if (entry.endpoint != event.endpoint || !IsTriggerBitSet(event.value, entry.bit))
            continue;
        AppendRow(time, wxString::Format("0x%02X (%d)", entry.endpoint, entry.bit), entry.message);
    }
}

void zpCPanelTriggerLog::AddMessageFromScript(const wxString& source, const wxString& message)
{
    AppendRow(CurrentTime(), source, message);
}

void zpCPanelTriggerLog::AppendRow(const wxString& time, const wxString& source, const wxString& message)
{
    const long row = InsertItem(GetItemCount(), time);
    SetItem(row, 1, source);
    SetItem(row, 2, message);
}
