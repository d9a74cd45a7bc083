#pragma once
// What the tests of the flash programming dialog do to it: files of a pattern to program, its
// controls by name, clicks, the target and start sector chosen as a user chooses them, and its
// update handlers run.

#include "Resources.h"
#include "WindowTest.h"
#include "zpCFlashProgramDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>

#include <cstdint>
#include <vector>

namespace FlashDialogSteps
{

constexpr size_t kSector = 65536;

inline std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    return bytes;
}

inline wxString WriteFile(const std::vector<uint8_t>& bytes, const char* name)
{
    const wxString path = wxString::FromUTF8(WindowTest::TestHome()) + "/" + name;
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
    return path;
}

template <typename T> T* Control(wxWindow* dialog, const char* name)
{
    return Resources::GetControl<T>(dialog, name);
}

inline void Click(wxWindow* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void Check(wxRadioButton* button)
{
    button->SetValue(true);
}

inline void SelectTarget(zpCFlashProgramDlg& dialog, int index)
{
    auto* choice = Control<wxChoice>(&dialog, "choice_flash");
    choice->SetSelection(index);
    wxCommandEvent changed(wxEVT_CHOICE, choice->GetId());
    changed.SetInt(index);
    changed.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(changed);
}

inline void SetStartSector(zpCFlashProgramDlg& dialog, int sector)
{
    auto* spin = Control<wxSpinCtrl>(&dialog, "spin_start_address");
    spin->SetValue(sector);
    wxSpinEvent changed(wxEVT_SPINCTRL, spin->GetId());
    changed.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(changed);
}

inline wxButton* StartButton(zpCFlashProgramDlg& dialog)
{
    return dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
}

// Runs the update handlers, which validate, enable or disable Start and the controls of the
// chosen operation, as the toolkit runs them at idle time (the dialog is shown for that).
inline void Settle(wxWindow& dialog)
{
    WindowTest::RunIdleProcessing(&dialog);
}

} // namespace FlashDialogSteps
