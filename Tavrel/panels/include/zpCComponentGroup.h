#pragma once
// A share of a panel's components. The toolkit's container and its style machinery walk all the
// children of a window for each child added, so one window of twenty thousand components would
// take minutes to fill; the panel's content window gives its components to groups of a bounded
// size instead. A group covers the whole content window at its origin and has no native window
// of its own: its components draw on the content's window and take the pointer from it as the
// content's own children would, with the same coordinates and the same stacking (a later
// component lies above an earlier one). What the toolkit does not carry over to a window's
// children by itself, the group does: it takes no focus of its own, and the tooltips of
// components without a native window show whatever group they are in.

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

    // The toolkit looks for the tooltip of a component without a native window among the
    // content's children and stops at the first that covers the pointer, which is always the
    // first group; the first group answers for the components of the later ones.
    static int OnQueryTooltip(GtkWidget* widget, int x, int y, int keyboard, GtkTooltip* tooltip,
                              zpCComponentGroup* group);
    bool HasComponentAt(int x, int y) const;
    bool ShowTooltipOfALaterGroup(int x, int y, GtkTooltip* tooltip) const;
};
