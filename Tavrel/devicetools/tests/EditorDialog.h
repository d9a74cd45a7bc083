#pragma once
// Drives the settings editor's modal dialog from inside its loop: a timer started before the
// dialog is shown acts on it once it is up (the modal loop runs the toolkit's timers).

#include "WindowTest.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <functional>

inline wxDialog* ShownEditorDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetClassInfo()->GetClassName() == wxString("zpCPreferencesDialog") && window->IsShown())
            return static_cast<wxDialog*>(window);
    return nullptr;
}

class WhileShown : public wxTimer
{
public:
    using Act = std::function<void(wxDialog&, wxNotebook&)>;
    explicit WhileShown(Act act, bool closeAfter = true) : m_act(std::move(act)), m_closeAfter(closeAfter)
    {
        StartOnce(1);
    }

    void Notify() override
    {
        wxDialog* dialog = ShownEditorDialog();
        if (!dialog)
        {
            ADD_FAILURE() << "no settings dialog shown";
            return;
        }
        auto* book = dynamic_cast<wxNotebook*>(dialog->FindWindow("preferences_book"));
        if (!book)
            ADD_FAILURE() << "no notebook in the dialog";
        else
            m_act(*dialog, *book);
        // A test that failed half way must not leave the dialog open.
        if (m_closeAfter && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }

private:
    Act m_act;
    bool m_closeAfter;
};

inline void Click(wxWindow& parent, int id)
{
    wxWindow* button = parent.FindWindow(id);
    ASSERT_TRUE(button);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}
