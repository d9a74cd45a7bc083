#pragma once
// The default colours and font of a control that has none of its own: the toolkit asks the GTK
// theme for them each time one is read, and every paint reads all three (the paint context takes
// them over). The owner-drawn components of one kind all get the same answer, so a kind keeps
// the first one until the toolkit announces that the system colours changed, which it does
// within the program's own switch of the appearance too; a panel of a thousand components then
// asks the theme once per kind instead of once per component.

#include <wx/event.h>
#include <wx/window.h>

#include <optional>

// Counts the changes of the system colours that components heard of; each kind's answer is good
// for the count it was taken at, so one change heard reaches every kind.
inline unsigned g_zpThemeChanges = 0;

template <class Base, class Kind> class zpTCachedAttributes : public Base
{
public:
    zpTCachedAttributes()
    {
        ++s_instances;
        this->Bind(wxEVT_SYS_COLOUR_CHANGED, &zpTCachedAttributes::OnSysColourChanged, this);
    }
    ~zpTCachedAttributes() override
    {
        // No component of the kind is left to hear of a change, so the next one asks again.
        if (--s_instances == 0)
            s_attributes.reset();
    }
    zpTCachedAttributes(const zpTCachedAttributes&) = delete;
    zpTCachedAttributes& operator=(const zpTCachedAttributes&) = delete;

    wxVisualAttributes GetDefaultAttributes() const override
    {
        if (!s_attributes || s_takenAt != g_zpThemeChanges)
        {
            s_attributes = Base::GetDefaultAttributes();
            s_takenAt = g_zpThemeChanges;
        }
        return *s_attributes;
    }

private:
    void OnSysColourChanged(wxSysColourChangedEvent& event)
    {
        // Every kind asks the theme again when it is next read.
        ++g_zpThemeChanges;
        // The toolkit's own handler passes the event on to the children and repaints.
        event.Skip();
    }

    static inline std::optional<wxVisualAttributes> s_attributes;
    static inline unsigned s_takenAt = 0;
    static inline unsigned s_instances = 0;
};
