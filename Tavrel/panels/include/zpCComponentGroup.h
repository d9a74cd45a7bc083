#pragma once
// A share of a panel's components. The toolkit's container and its style machinery walk all the
// children of a window for each child added, so one window of twenty thousand components would
// take minutes to fill; the panel's content window gives its components to groups of a bounded
// size instead. A group covers the whole content window at its origin and has no native window
// of its own: its components draw on the content's window and take the pointer from it as the
// content's own children would, with the same coordinates and the same stacking (a later
// component lies above an earlier one). What the toolkit does not carry over to a window's
// children by itself, the group does: it takes no focus of its own, and the tooltip under the
// pointer is the topmost component's, whatever group it lies in.

#include "zpTAppendedChildren.h"

#include <wx/panel.h>

#include <cstddef>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkTooltip GtkTooltip;

class zpCComponentGroup : public zpTAppendedChildren<wxPanel>
{
public:
    // Small enough that the walks over a group's children cost little, large enough that the
    // content window itself keeps few children.
    static constexpr size_t kCapacity = 128;

    explicit zpCComponentGroup(wxWindow* content);

    bool IsFull() const;

    void AddChild(wxWindowBase* child) override;

    // Called by the content window as the group is added to it, before the toolkit places and
    // realizes the group: from then on it shares the content's native window.
    void ShareTheContentWindow();

private:
    void OnPaint(wxPaintEvent& event);

    // The toolkit looks for the tooltip under the pointer among the content's children and stops
    // at the first that covers the pointer, which is always the first group; within a group it
    // takes the topmost component. The content's first group holds no components and answers for
    // those of all the others, so that the topmost of them all has the say, whatever group it
    // lies in.
    static int OnQueryTooltip(GtkWidget* widget, int x, int y, int keyboard, GtkTooltip* tooltip,
                              zpCComponentGroup* group);
    bool HasComponentAt(int x, int y) const;
    bool ShowTooltipOfALaterGroup(int x, int y, GtkTooltip* tooltip) const;
    bool ShowTooltipOf(GtkWidget* component, int componentX, int componentY, int x, int y,
                       GtkTooltip* tooltip) const;
};
