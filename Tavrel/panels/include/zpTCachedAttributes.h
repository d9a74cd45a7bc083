#pragma once
// The default colours and font of a control that has none of its own: the toolkit asks the GTK
// theme for them each time one is read, and every paint reads all three (the paint context takes
// them over). The owner-drawn components keep the theme's answer until the system appearance
// changes.

#include <wx/event.h>
#include <wx/window.h>

#include <optional>

template <class Base> class zpTCachedAttributes : public Base
{
public:
    zpTCachedAttributes()
    {
        this->Bind(wxEVT_SYS_COLOUR_CHANGED, &zpTCachedAttributes::OnSysColourChanged, this);
    }

    wxVisualAttributes GetDefaultAttributes() const override
    {
        if (!m_defaultAttributes)
            m_defaultAttributes = Base::GetDefaultAttributes();
        return *m_defaultAttributes;
    }

private:
    void OnSysColourChanged(wxSysColourChangedEvent& event)
    {
        m_defaultAttributes.reset();
        // The toolkit's own handler passes the event on to the children and repaints.
        event.Skip();
    }

    mutable std::optional<wxVisualAttributes> m_defaultAttributes;
};
