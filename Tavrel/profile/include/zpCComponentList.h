#pragma once
// The device window's list of the components its loaded panel file built: one row per
// component with its kind, label, kind of endpoint, address, bit and one further detail. A frame
// of the device like the panels; closing it only hides it.

#include "zpCDeviceFrame.h"
#include "zpEComponentKind.h"

#include <cstdint>
#include <vector>

#include <wx/listctrl.h>

class zpCComponentList : public zpCDeviceFrame
{
public:
    // Created hidden.
    zpCComponentList(wxWindow* parent, const zpCTavrelMT& device, const wxColour& color);

    // Appends a row; an address or bit of 0xFFFFFFFF leaves its cell empty.
    void AddComponent(zpEComponentKind kind, const wxString& label, uint32_t address, uint32_t bit,
                      const wxString& other);
    void Clear();

    wxListCtrl* GetListCtrl() const { return m_list; }
    // The element class and the kind of endpoint of a kind; empty for a value outside the kinds.
    static wxString GetTypeText(zpEComponentKind kind);
    static wxString GetEndpointText(zpEComponentKind kind);

    // What a row shows; its cells are texts only when the list shows them.
    struct Row
    {
        zpEComponentKind kind;
        wxString label;
        uint32_t address;
        uint32_t bit;
        wxString other;
    };

private:
    // The list control asks for the cells it shows: a row costs the same to add whether the list
    // holds ten rows or ten thousand, and the texts of its cells nothing while the list is hidden.
    class RowsView : public wxListCtrl
    {
    public:
        RowsView(wxWindow* parent, const wxSize& size);
        void Append(Row row);
        void RemoveAll();

    protected:
        wxString OnGetItemText(long item, long column) const override;

    private:
        std::vector<Row> m_rows;
    };

    void OnClose(wxCloseEvent& event);

    RowsView* m_list = nullptr;
};
