#pragma once
// A share of a panel's components. The toolkit's container and its style machinery walk all the
// children of a window for each child added, so one window of twenty thousand components would
// take minutes to fill; the panel's content window gives its components to groups of a bounded
// size instead. A group covers the whole content window, draws nothing and lets the pointer
// through to what lies below it, so its components look and behave as the content's own would:
// the same coordinates, and the same stacking (a later group lies above an earlier one, as a
// later component lies above an earlier one).

#include "zpTAppendedChildren.h"

#include <wx/panel.h>

#include <cstddef>

class zpCComponentGroup : public zpTAppendedChildren<wxPanel>
{
public:
    // Small enough that the walks over a group's children cost little, large enough that the
    // content window itself keeps few children.
    static constexpr size_t kCapacity = 128;

    explicit zpCComponentGroup(wxWindow* content);

    bool IsFull() const;

    void AddChild(wxWindowBase* child) override;

protected:
    void GTKHandleRealized() override;

private:
    void OnPaint(wxPaintEvent& event);
};
