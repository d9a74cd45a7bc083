#include "zpCComponentGroup.h"

#include <wx/dcclient.h>

#include <gtk/gtk.h>

#include <vector>

namespace
{
// A group, like the content window, passes every key to its components (the key panel needs
// them).
constexpr long kGroupStyle = wxTAB_TRAVERSAL | wxWANTS_CHARS | wxBORDER_NONE;

// Whether the point, in `from`'s coordinates, lies on the drawn widget `widget`; `inside` takes
// the point in the widget's coordinates.
bool Covers(GtkWidget* from, GtkWidget* widget, int x, int y, int* insideX = nullptr, int* insideY = nullptr)
{
    if (!gtk_widget_is_drawable(widget))
        return false;
    int inX = 0;
    int inY = 0;
    if (!gtk_widget_translate_coordinates(from, widget, x, y, &inX, &inY))
        return false;
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    if (inX < 0 || inY < 0 || inX >= allocation.width || inY >= allocation.height)
        return false;
    if (insideX)
        *insideX = inX;
    if (insideY)
        *insideY = inY;
    return true;
}

// The widget the toolkit's tooltip search settles on below `container` at the point in its
// coordinates: within a container, the topmost child that covers the point (the last one), and
// within it likewise, as deep as it goes.
void CollectChild(GtkWidget* child, gpointer children)
{
    static_cast<std::vector<GtkWidget*>*>(children)->push_back(child);
}

GtkWidget* DeepestAt(GtkWidget* widget, int x, int y)
{
    if (!GTK_IS_CONTAINER(widget))
        return widget;
    std::vector<GtkWidget*> children;
    gtk_container_forall(GTK_CONTAINER(widget), CollectChild, &children);
    for (auto child = children.rbegin(); child != children.rend(); ++child)
    {
        int inX = 0;
        int inY = 0;
        if (Covers(widget, *child, x, y, &inX, &inY))
            return DeepestAt(*child, inX, inY);
    }
    return widget;
}
} // namespace

zpCComponentGroup::zpCComponentGroup(wxWindow* content)
{
    // Painted by no one: what lies below shows through.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(content, wxID_ANY, wxPoint(0, 0), content->GetClientSize(), kGroupStyle, "panel");
    // Tab passes from the last component of a group to the first of the next; a group of texts,
    // boxes and displays is passed over, as those components are.
    m_container.DisableSelfFocus();
    Bind(wxEVT_PAINT, &zpCComponentGroup::OnPaint, this);
    gtk_widget_set_has_tooltip(m_wxwindow, TRUE);
    g_signal_connect(m_wxwindow, "query-tooltip", G_CALLBACK(&zpCComponentGroup::OnQueryTooltip), this);
}

bool zpCComponentGroup::IsFull() const
{
    return GetChildren().size() >= kCapacity;
}

void zpCComponentGroup::AddChild(wxWindowBase* child)
{
    AppendChild(child);
}

void zpCComponentGroup::ShareTheContentWindow()
{
    // A window of its own over the whole content would take the pointer from every component
    // below it, in the groups before it and of the content.
    gtk_widget_set_has_window(m_wxwindow, FALSE);
}

void zpCComponentGroup::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
}

int zpCComponentGroup::OnQueryTooltip(GtkWidget*, int x, int y, int keyboard, GtkTooltip* tooltip,
                                      zpCComponentGroup* group)
{
    // Asked on the way up from one of its own components (or from the focus, for the keyboard's
    // tooltips), the group has no tooltip, as the content would have none.
    if (keyboard || group->HasComponentAt(x, y))
        return FALSE;
    return group->ShowTooltipOfALaterGroup(x, y, tooltip);
}

bool zpCComponentGroup::HasComponentAt(int x, int y) const
{
    for (wxWindow* component : GetChildren())
        if (Covers(m_wxwindow, component->m_widget, x, y))
            return true;
    return false;
}

bool zpCComponentGroup::ShowTooltipOfALaterGroup(int x, int y, GtkTooltip* tooltip) const
{
    // The topmost component that covers the pointer has the say, as among the content's own
    // children: the last one of the last group that has one there.
    const wxWindowList& groups = GetParent()->GetChildren();
    for (auto node = groups.GetLast(); node && node->GetData() != this; node = node->GetPrevious())
    {
        if (!dynamic_cast<zpCComponentGroup*>(node->GetData()))
            continue;
        const wxWindowList& components = node->GetData()->GetChildren();
        for (auto component = components.GetLast(); component; component = component->GetPrevious())
        {
            GtkWidget* top = component->GetData()->m_widget;
            int cx = 0;
            int cy = 0;
            if (Covers(m_wxwindow, top, x, y, &cx, &cy))
                return ShowTooltipOf(top, cx, cy, x, y, tooltip);
        }
    }
    return false;
}

bool zpCComponentGroup::ShowTooltipOf(GtkWidget* top, int topX, int topY, int x, int y,
                                      GtkTooltip* tooltip) const
{
    // From the component's deepest part at the pointer up to itself, the first that gives a
    // tooltip.
    for (GtkWidget* widget = DeepestAt(top, topX, topY);; widget = gtk_widget_get_parent(widget))
    {
        int inX = 0;
        int inY = 0;
        gboolean shown = FALSE;
        if (gtk_widget_get_has_tooltip(widget) &&
            gtk_widget_translate_coordinates(m_wxwindow, widget, x, y, &inX, &inY))
            g_signal_emit_by_name(widget, "query-tooltip", inX, inY, FALSE, tooltip, &shown);
        if (shown)
        {
            // The tooltip stands by the widget that gave it, not by the whole group.
            GtkAllocation allocation;
            gtk_widget_get_allocation(widget, &allocation);
            int left = 0;
            int upper = 0;
            gtk_widget_translate_coordinates(widget, m_wxwindow, 0, 0, &left, &upper);
            const GdkRectangle area{left, upper, allocation.width, allocation.height};
            gtk_tooltip_set_tip_area(tooltip, &area);
            return true;
        }
        if (widget == top)
            return false;
    }
}
