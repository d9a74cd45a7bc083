/*
 * Shows the components of the loaded profile as rows of a virtual list in a frame of their own.
 * The session adds a row as each component registers and clears them when the profile unloads. The
 * list control holds no text: it knows only the row count and asks for each cell as it draws, and
 * the cell is then formatted from the stored row. The count must therefore follow every change of
 * the rows.
 */
#include "zpCComponentList.h"

#include "ProgramImages.h"
#include "ThemeColors.h"

#include <array>

namespace
{
constexpr int KIND_COUNT = 16;

// Element class and endpoint kind of each component kind, by its value.
struct KindTexts
{
    const char* type;
    const char* endpoint;
};
// Indexed by the kind's number, so the order must match the enumeration: kind 5 gives "zpLED" and
// "Wire Out". A new kind needs its entry here and a larger KIND_COUNT.
constexpr std::array<KindTexts, KIND_COUNT> KIND_TEXTS = {{
    {"zpPushbutton", "Wire In"},
    {"zpSlider", "Wire In"},
    {"zpCombobox", "Wire In"},
    {"zpToggleButton", "Wire In"},
    {"zpToggleCheck", "Wire In"},
    {"zpLED", "Wire Out"},
    {"zpHex", "Wire Out"},
    {"zpDigitEntry", "Wire In"},
    {"zpDigitDisplay", "Wire Out"},
    {"zpGauge", "Wire Out"},
    {"zpFilePipe", "Pipe In/Out"},
    {"zpTriggerButton", "Trigger In"},
    {"zpTriggerSound", "Trigger Out"},
    {"zpTriggerMessage", "Trigger Out"},
    {"zpTriggerLog", "Trigger Out"},
    {"zpKeyPanel", "Wire In"},
}};

// Guards every index into the tables; a kind outside 0 to 15 gets empty texts.
bool IsKnownKind(zpEComponentKind kind)
{
    return kind >= 0 && kind < KIND_COUNT;
}

// The values are the list's column numbers, so their order must be that of the headings in the
// constructor.
enum Column
{
    TypeColumn,
    LabelColumn,
    EndpointColumn,
    AddressColumn,
    BitColumn,
    OtherColumn
};

wxString CellText(const zpCComponentList::Row& row, long column)
{
    switch (column)
    {
    case TypeColumn:
        return zpCComponentList::GetTypeText(row.kind);
    case LabelColumn:
        return row.label;
    case EndpointColumn:
        return zpCComponentList::GetEndpointText(row.kind);
    case AddressColumn:
        // A component without an address gets an empty cell, while address 0 is a real one and
        // shows as 0x00; 16 shows as 0x10.
        return row.address == zpCOMPONENT_NO_ADDRESS ? wxString()
                                                     : wxString::Format(_("0x%02X"), row.address);
    case BitColumn:
        return row.bit == zpCOMPONENT_NO_ADDRESS ? wxString()
                                                 : wxString::Format(_("%d"), static_cast<int>(row.bit));
    case OtherColumn:
        return row.other;
    default:
        return wxString();
    }
}
} // namespace

zpCComponentList::zpCComponentList(wxWindow* parent, const zpCTavrelMT& device, const wxColour& color)
    : zpCDeviceFrame(device, color, _("Components list"))
{
    Create(parent, wxID_ANY, _("Loaded components"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
           "frame");
    SetIcons(GetIconBundle("tavrel2"));
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetClientSize(400, 300);
    // Created after the status bar and the resize, so that the client size it takes is the final
    // one.
    m_list = new RowsView(this, GetClientSize());
    const wxString headings[] = {_("Type"), _("Label"), _("Endpoint"), _("Address"), _("Bit"), _("Other")};
    for (int column = 0; column < static_cast<int>(std::size(headings)); ++column)
        m_list->InsertColumn(column, headings[column], wxLIST_FORMAT_LEFT, -1);
    // One width fewer than there are headings: the last column keeps the width it was inserted
    // with.
    const int widths[] = {120, 100, 70, 60, 50};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column)
        m_list->SetColumnWidth(column, widths[column]);
    Bind(wxEVT_CLOSE_WINDOW, &zpCComponentList::OnClose, this);
}

wxString zpCComponentList::GetTypeText(zpEComponentKind kind)
{
    // Translated once, on first use, and kept.
    static const std::array<wxString, KIND_COUNT> types = []
    {
        std::array<wxString, KIND_COUNT> translated;
        for (int kind = 0; kind < KIND_COUNT; ++kind)
            translated[kind] = wxGetTranslation(KIND_TEXTS[kind].type);
        return translated;
    }();
    return IsKnownKind(kind) ? types[kind] : wxString();
}

wxString zpCComponentList::GetEndpointText(zpEComponentKind kind)
{
    // Translated at each call, unlike the type texts.
    return IsKnownKind(kind) ? wxGetTranslation(KIND_TEXTS[kind].endpoint) : wxString();
}

zpCComponentList::RowsView::RowsView(wxWindow* parent, const wxSize& size)
    : wxListCtrl(parent, wxID_ANY, wxPoint(0, 0), size, wxLC_REPORT | wxLC_VIRTUAL, wxDefaultValidator,
                 "listCtrl")
{
    FollowAppearanceInList(this);
}

void zpCComponentList::RowsView::Append(Row row)
{
    m_rows.push_back(std::move(row));
    // Set after the row is stored, so the control never asks for a row that is not there yet.
    SetItemCount(static_cast<long>(m_rows.size()));
}

void zpCComponentList::RowsView::RemoveAll()
{
    m_rows.clear();
    SetItemCount(0);
    Refresh();
}

wxString zpCComponentList::RowsView::OnGetItemText(long item, long column) const
{
    // An item outside the stored rows yields an empty cell instead of a read past the end.
    if (item < 0 || static_cast<size_t>(item) >= m_rows.size())
        return wxString();
    return CellText(m_rows[static_cast<size_t>(item)], column);
}

void zpCComponentList::AddComponent(zpEComponentKind kind, const wxString& label, uint32_t address,
                                    uint32_t bit, const wxString& other)
{
    m_list->Append(Row{kind, label, address, bit, other});
}

void zpCComponentList::Clear()
{
    m_list->RemoveAll();
}

// The event is not skipped, so the default handling, which would destroy the frame, does not run
// and the session can go on using it.
void zpCComponentList::OnClose(wxCloseEvent&)
{
    // Only hidden: the device window shows the same rows again.
    Hide();
}
