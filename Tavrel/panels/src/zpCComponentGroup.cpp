#include "zpCComponentGroup.h"

#include <wx/dcclient.h>

#include <gtk/gtk.h>

namespace
{
// A group, like the content window, passes every key to its components (the key panel needs
// them).
constexpr long kGroupStyle = wxTAB_TRAVERSAL | wxWANTS_CHARS | wxBORDER_NONE;
} // namespace

zpCComponentGroup::zpCComponentGroup(wxWindow* content)
{
    // Painted by no one: what lies below shows through.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(content, wxID_ANY, wxPoint(0, 0), content->GetClientSize(), kGroupStyle, "panel");
    Bind(wxEVT_PAINT, &zpCComponentGroup::OnPaint, this);
}

bool zpCComponentGroup::IsFull() const
{
    return GetChildren().size() >= kCapacity;
}

void zpCComponentGroup::AddChild(wxWindowBase* child)
{
    AppendChild(child);
}

void zpCComponentGroup::GTKHandleRealized()
{
    wxPanel::GTKHandleRealized();
    // The pointer passes through to the groups below and the content, and reaches the group's
    // own components still.
    for (GtkWidget* widget : {m_widget, m_wxwindow})
        if (GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr)
            gdk_window_set_pass_through(window, TRUE);
}

void zpCComponentGroup::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
}
