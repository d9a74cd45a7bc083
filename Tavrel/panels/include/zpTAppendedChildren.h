#pragma once
// A window that is given a thousand children and more, each of them exactly once, as it is
// created. The toolkit's own addition of a child first walks the whole list of children to make
// sure it is not there yet, and its destruction of the children checks, after each one, that it
// is no longer in the list, which walks all the children left: both make such a window quadratic
// in its children. Here both walks are left out.

#include <wx/app.h>
#include <wx/window.h>

template <class Base> class zpTAppendedChildren : public Base
{
public:
    using Base::Base;

    ~zpTAppendedChildren() override
    {
        // Last to first. The native windows of a panel's components all lie in the content's own
        // window, whose list of children holds the newest first: each one taken out is then at
        // the head of that list, where first to last it would be searched for through all the
        // others. This window's own list is searched likewise, but it is short (a group's
        // components, or the content's groups).
        while (!this->GetChildren().empty())
            this->GetChildren().GetLast()->GetData()->wxWindowBase::Destroy();
    }

protected:
    // What the toolkit's panel does when a child is added, without the search for a duplicate.
    void AppendChild(wxWindowBase* child)
    {
        this->GetChildren().Append(static_cast<wxWindow*>(child));
        child->SetParent(this);
        // A child added while the window is frozen must be frozen too, or thawing it fails.
        if (this->IsFrozen() && !child->IsTopLevel())
            child->Freeze();
        // The native focus chain follows the list of children once it is rebuilt, on the next
        // idle.
        this->m_dirtyTabOrder = true;
        wxTheApp->WakeUpIdle();
        if (this->m_container.UpdateCanFocusChildren() && !this->HasFlag(wxTAB_TRAVERSAL))
            this->ToggleWindowStyle(wxTAB_TRAVERSAL);
    }
};
