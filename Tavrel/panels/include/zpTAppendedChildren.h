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
        // First to last, as the toolkit destroys children: each one is at the head of the list
        // when it takes itself out.
        while (!this->GetChildren().empty())
            this->GetChildren().GetFirst()->GetData()->wxWindowBase::Destroy();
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
