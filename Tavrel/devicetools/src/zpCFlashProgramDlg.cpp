/*
 * Lets the user erase or program a device's flash, or program its FMC EEPROM, and runs the
 * operation on a worker thread. ValidateInput judges the controls on update-UI events, which sets
 * both the error text and the state of Start. OnStart packs the choices into a FlashOperationData,
 * asks for confirmation, disables the controls and hands the data to the worker through m_runner.
 * The result returns as EVT_FLASH_OPERATION_DONE, after which OnProgramDone turns Start into
 * Close. Once m_statusText is filled it takes the place of input errors, and m_started tells the
 * first press of the button from the second.
 */
#include "zpCFlashProgramDlg.h"

#include "FocusPassing.h"
#include "IdleEvents.h"
#include "Resources.h"
#include "ThemeColors.h"
#include "ThreadFlashProgram.h"
#include "zpCFlashProgramHost.h"
#include "zpCMessageBox.h"
#include "zpCStaticPanel.h"
#include "zpCTavrel.h"
#include "zpCWorkerThread.h"
#include "zpPrecondException.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <stdexcept>

wxDEFINE_EVENT(EVT_FLASH_OPERATION_DONE, wxCommandEvent);

namespace
{

const ThemeColor HeaderBackground = {wxColour(255, 255, 255), wxColour(0x30, 0x30, 0x30)};
const ThemeColor HeaderText = {wxColour(0x24, 0x61, 0xAA), wxColour(0x92, 0xB8, 0xE8)};
const ThemeColor ErrorText = {wxColour(0xAA, 0x33, 0x33), wxColour(0xE8, 0xAB, 0xAB)};

// The precondition failures of this dialog, as the rest of the program raises them.
[[noreturn]] void Fail(const char* what, const char* function, int line)
{
    throw zpPrecondException(what, function, __FILE__, line);
}

// Without a device the record stays zeroed and nothing is thrown, so this can be used for the base
// class arguments; the constructor body does its own HasDevice test and throws there.
zpTDeviceInfo ReadInfo(const zpCTavrelMT& device)
{
    zpTDeviceInfo info{};
    if (device.HasDevice())
        device.Lock()->GetDeviceInfo(&info);
    return info;
}

} // namespace

zpCFlashProgramDlg::zpCFlashProgramDlg(zpCFlashProgramHost* window, const zpCTavrelMT& device)
    // The host is the window the dialog was opened from, and its parent.
    : zpCDeviceDialog(zpFieldText(ReadInfo(device).serialNumber), dynamic_cast<wxWindow*>(window),
                      _("Flash Programming"), _("Start")),
      m_window(window), m_device(device)
{
    wxPanel* content = GetContentPanel();
    m_panel = Resources::LoadObject<wxPanel>(content, "IDP_FLASHPROGRAM");
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);
    contentSizer->Add(m_panel, 1, wxEXPAND);
    content->SetSizer(contentSizer);

    m_panelFlashChoice = Resources::GetControl<wxPanel>(m_panel, "panel_flash_choice");
    m_choiceFlash = Resources::GetControl<wxChoice>(m_panel, "choice_flash");
    m_eraseAll = Resources::GetControl<wxRadioButton>(m_panel, "rbtn_erase_all");
    m_eraseSectors = Resources::GetControl<wxRadioButton>(m_panel, "rbtn_erase_sectors");
    m_sectorFrom = Resources::GetControl<wxSpinCtrl>(m_panel, "spin_sector_from");
    m_sectorTo = Resources::GetControl<wxSpinCtrl>(m_panel, "spin_sector_to");
    m_program = Resources::GetControl<wxRadioButton>(m_panel, "rbtn_program");
    m_file = Resources::GetControl<wxFilePickerCtrl>(m_panel, "fpick_program");
    m_raw = Resources::GetControl<wxRadioButton>(m_panel, "rbtn_program_raw");
    m_configuration = Resources::GetControl<wxRadioButton>(m_panel, "rbtn_program_config");
    m_startSector = Resources::GetControl<wxSpinCtrl>(m_panel, "spin_start_address");
    m_pageAddress = Resources::GetControl<wxStaticText>(m_panel, "msg_page_address");
    m_byteAddress = Resources::GetControl<wxStaticText>(m_panel, "msg_byte_address");
    m_error = Resources::GetControl<wxStaticText>(m_panel, "msg_error");
    m_error2 = Resources::GetControl<wxStaticText>(m_panel, "msg_error2");
    m_gauge = Resources::GetControl<wxGauge>(m_panel, "progress");
    // Start is the dialog's OK button, which is why OnStart can later end the dialog just by
    // letting the event through.
    m_startButton = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
    m_cancelButton = dynamic_cast<wxButton*>(FindWindow(wxID_CANCEL));

    auto* header = Resources::GetControl<zpCStaticPanel>(m_panel, "panel_header");
    SetThemeBackground(header, HeaderBackground);
    auto* serial = Resources::GetControl<wxStaticText>(m_panel, "label_serial");
    for (wxStaticText* text : {Resources::GetControl<wxStaticText>(m_panel, "label_heading"), serial})
    {
        SetThemeForeground(text, HeaderText);
        text->SetFont(text->GetFont().Bold());
    }
    ApplyMessageColour();
    // PickThemeColor has to be asked again when the system colours change. Skip lets the control's
    // own handling of the event run as well.
    m_error->Bind(wxEVT_SYS_COLOUR_CHANGED,
                  [this](wxSysColourChangedEvent& event)
                  {
                      ApplyMessageColour();
                      event.Skip();
                  });
    m_error->SetFont(m_error->GetFont().Scaled(1.2f).Bold());

    // The sector controls and the program details follow the chosen operation and target.
    for (wxWindow* control : {static_cast<wxWindow*>(m_sectorFrom), static_cast<wxWindow*>(m_sectorTo),
                              Resources::GetControl<wxWindow>(m_panel, "label_sectors_to")})
        BindUpdateUI(control, [this](wxUpdateUIEvent& event) { event.Enable(m_eraseSectors->GetValue()); });
    BindUpdateUI(m_file, [this](wxUpdateUIEvent& event) { event.Enable(m_program->GetValue()); });
    // These details need both conditions: the start sector, addresses and data kind have no
    // meaning for the FMC EEPROM, even though programming is selected there.
    for (const char* name : {"label_program_data_kind", "rbtn_program_raw", "rbtn_program_config",
                             "label_start_address", "spin_start_address", "label_byte_address",
                             "msg_byte_address", "label_page_address", "msg_page_address"})
        BindUpdateUI(Resources::GetControl<wxWindow>(m_panel, name), [this](wxUpdateUIEvent& event)
                     { event.Enable(m_program->GetValue() && IsFlashSelected()); });

    if (!m_device.HasDevice())
        throw std::logic_error("Device information not available");
    // The record is copied once, and later questions about sectors and sizes use this copy without
    // locking the device.
    m_info = ReadInfo(m_device);

    // Without system flash sectors the choice is hidden and left without a selection, which
    // Selection() reads as the FPGA flash.
    if (m_info.flashSystem.sectorCount == 0)
    {
        m_panelFlashChoice->Hide();
        m_choiceFlash->SetSelection(wxNOT_FOUND);
        m_panel->Layout();
    }
    else
    {
        // The order of these entries must match the Choice constants, because Selection() returns
        // the index as it is and the switches compare it with them.
        m_choiceFlash->Append(_("System Flash"));
        m_choiceFlash->Append(_("FPGA Flash"));
        if (m_info.hasFMCEEPROM)
        {
            m_choiceFlash->Append(_("FMC EEPROM (16-bit)"));
            m_choiceFlash->Append(_("FMC EEPROM (8-bit)"));
        }
        m_choiceFlash->SetSelection(ChoiceSystemFlash);
        m_choiceFlash->Bind(wxEVT_CHOICE, &zpCFlashProgramDlg::OnTargetChanged, this);
    }

    m_startSector->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { UpdateAddressLabels(); });
    BindUpdateUI(m_error, &zpCFlashProgramDlg::OnUpdateErrorText, this);
    m_startButton->Bind(wxEVT_BUTTON, &zpCFlashProgramDlg::OnStart, this);
    BindUpdateUI(m_startButton, &zpCFlashProgramDlg::OnUpdateStartButton, this);
    Bind(EVT_FLASH_OPERATION_DONE, &zpCFlashProgramDlg::OnProgramDone, this);
    m_runner = std::make_unique<zpCWorkerThreadRunner>(m_cancelButton, m_gauge);

    serial->SetLabel(wxString::FromUTF8(zpFieldText(m_info.serialNumber)));
    m_panel->Layout();
    // Setting the selection from code sends no event, so the handler is called once by hand to set
    // the sector ranges and address labels. It needs m_info and the selection, and with the choice
    // hidden this is the only call it gets.
    wxCommandEvent initial;
    OnTargetChanged(initial);
    Fit();
}

// The runner goes first: it waits for a running operation, which still posts to this dialog.
zpCFlashProgramDlg::~zpCFlashProgramDlg()
{
    m_runner.reset();
}

wxString zpCFlashProgramDlg::GetDisconnectedMessage() const
{
    return _("It cannot be programmed any more.");
}

// Maps the missing selection of a hidden choice to the FPGA flash, so the other methods need no
// case for it.
int zpCFlashProgramDlg::Selection() const
{
    const int selection = m_choiceFlash->GetSelection();
    return selection == wxNOT_FOUND ? ChoiceFPGAFlash : selection;
}

// Valid only for the two flash targets and throws for the FMC ones, so callers test
// IsFlashSelected or switch on the selection first.
zpTFlashLayout zpCFlashProgramDlg::GetCurrentFlashLayout() const
{
    switch (Selection())
    {
    case ChoiceSystemFlash:
        return m_info.flashSystem;
    case ChoiceFPGAFlash:
        return m_info.flashFPGA;
    case ChoiceFMC16:
    case ChoiceFMC8:
        Fail("Shouldn't be called for these choices", __func__, __LINE__);
    default:
        Fail("Unknown flash choice", __func__, __LINE__);
    }
}

bool zpCFlashProgramDlg::IsFlashSelected() const
{
    switch (Selection())
    {
    case ChoiceSystemFlash:
    case ChoiceFPGAFlash:
        return true;
    case ChoiceFMC16:
    case ChoiceFMC8:
        return false;
    default:
        Fail("Unknown flash choice", __func__, __LINE__);
    }
}

// Gives the number of bytes a file may have for the chosen target and start sector. Zero means the
// start sector or the layout is unusable, and ValidateInput then refuses any file that is not
// empty.
uint32_t zpCFlashProgramDlg::GetAvailableSizeOfCurrentFlash() const
{
    switch (Selection())
    {
    case ChoiceSystemFlash:
    case ChoiceFPGAFlash:
    {
        // Only the user sectors from the start sector on can take the file.
        const zpTFlashLayout layout = GetCurrentFlashLayout();
        const auto start = static_cast<uint32_t>(m_startSector->GetValue());
        // This also protects the unsigned subtraction below: a start sector more than one past the
        // last user sector would wrap round to a huge count. A layout whose last user sector lies
        // outside the chip counts as having no room.
        if (start < layout.minUserSector || start > layout.maxUserSector ||
            layout.maxUserSector >= layout.sectorCount)
            return 0;
        // Both end sectors count: with 65536-byte sectors, a last user sector of 99 and a start of
        // 90, there are 10 sectors or 655360 bytes. The product is formed in 64 bits because 65536
        // such sectors make 2^32 bytes, which would become 0 in 32 bits; the next line caps it
        // instead.
        const uint64_t bytes = uint64_t{layout.sectorSize} * (layout.maxUserSector + 1 - start);
        return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    }
    case ChoiceFMC16:
        return FMC16_SIZE;
    case ChoiceFMC8:
        return FMC8_SIZE;
    default:
        Fail("Unknown flash choice", __func__, __LINE__);
    }
}

// Both pointers may be null when only the verdict matters. The hint is cleared on entry, while the
// error is written only on refusal, so it has no meaning after a true result.
bool zpCFlashProgramDlg::ValidateInput(wxString* error, wxString* hint) const
{
    auto refuse = [&](const wxString& text)
    {
        if (error)
            *error = text;
        return false;
    };
    if (hint)
        hint->clear();
    // Equal sectors are accepted: 5 to 5 passes and 6 to 5 is refused. The file is not looked at
    // when erasing.
    if (m_eraseSectors->GetValue())
        return m_sectorTo->GetValue() >= m_sectorFrom->GetValue() ||
               refuse(_("Second sector must be greater or equal than the first one."));
    if (!m_program->GetValue())
        return true;
    const wxString path = m_file->GetPath();
    if (path.empty())
        return refuse(_("Please select the file containing the firmware."));
    if (!wxFileName::FileExists(path))
        return refuse(_("Please select an existing firmware file."));
    // An unknown size is refused separately, because it must not enter the comparison with the
    // available space as a number.
    const wxULongLong size = wxFileName::GetSize(path);
    if (size == wxInvalidSize)
        return refuse(_("File size could not be determined."));
    if (size.GetValue() <= GetAvailableSizeOfCurrentFlash())
        return true;
    // The hint is given only for configuration data going to a flash, since compressing the
    // bitstream can't shrink a raw file.
    if (hint && IsFlashSelected() && m_configuration->GetValue())
        *hint = _("Consider turning on bitstream compression in the FPGA design tools.");
    return refuse(_("File size exceeds available flash."));
}

// Turns the state of the controls into a self-contained value, so the worker has no need to read
// the dialog. The alternative held by the result tells which operation was chosen.
FlashOperationData zpCFlashProgramDlg::GetFlashOperationData() const
{
    const int selection = Selection();
    // A function rather than a ready value, because GetCurrentFlashLayout throws for the FMC
    // EEPROM; it is called only on the paths that need a flash target. OnTargetChanged keeps the
    // erase choices from being combined with the FMC.
    auto target = [&]
    {
        wxASSERT_MSG(IsFlashSelected(), "Shouldn't be called for FMC");
        return FlashTarget{selection == ChoiceSystemFlash ? FlashKind::SystemFlash : FlashKind::FPGAFlash,
                           GetCurrentFlashLayout()};
    };
    if (m_eraseAll->GetValue())
        return FlashEraseAllData{target()};
    if (m_eraseSectors->GetValue())
        return FlashEraseRangeData{target(), static_cast<uint32_t>(m_sectorFrom->GetValue()),
                                   static_cast<uint32_t>(m_sectorTo->GetValue())};
    if (!m_program->GetValue())
        Fail("Unknown flash operation", __func__, __LINE__);
    // Tested before the flash case: the EEPROM takes only an addressing mode and a file, with no
    // layout, data kind or start sector.
    if (!IsFlashSelected())
        return FMCEEPROMProgramData{
            selection == ChoiceFMC16 ? FMCAddressing::Address16 : FMCAddressing::Address8, m_file->GetPath()};
    wxASSERT_MSG(m_raw->GetValue() || m_configuration->GetValue(), "Unknown data kind");
    return FlashProgramData{target(), m_file->GetPath(),
                            m_configuration->GetValue() ? FlashDataKind::Configuration : FlashDataKind::Raw,
                            static_cast<uint32_t>(m_startSector->GetValue())};
}

// Gathers the notices that apply and asks once for all of them; with none to show, the operation
// goes ahead without a question. Cancelling returns false before the host window has been touched.
bool zpCFlashProgramDlg::ConfirmOperation(const FlashOperationData& operation)
{
    wxString notice;
    // Stays null for FMC EEPROM data, which then gets no notice about the FPGA.
    const FlashTarget* target = nullptr;
    if (const auto* program = std::get_if<FlashProgramData>(&operation))
        target = &program->target;
    else if (const auto* range = std::get_if<FlashEraseRangeData>(&operation))
        target = &range->target;
    else if (const auto* all = std::get_if<FlashEraseAllData>(&operation))
        target = &all->target;
    if (target && target->kind == FlashKind::FPGAFlash)
        notice = _("In order to program or erase the FPGA device flash, Tavrel must download a Flash Loader "
                   "configuration file to the FPGA.\n\nWe suggest that you disconnect your device from any "
                   "peripherals during this process.");
    // Asked once and kept, so the notice shown to the user and the unloading further down agree.
    const bool profileLoaded = m_window && m_window->IsProfileLoaded();
    if (profileLoaded)
    {
        if (!notice.empty())
            notice += "\n\n";
        notice +=
            _("Notice that the currently loaded Tavrel profile must be unloaded during flash programming or "
              "erasing.");
    }
    if (!notice.empty())
    {
        zpCMessageBox box(this, notice, _("Tavrel: Please confirm"), wxOK | wxCANCEL);
        box.SetOKCancelLabels(_("&Proceed"), _("&Cancel"));
        if (box.ShowModal() != wxID_OK)
            return false;
    }
    // Reached only when the user agreed or had nothing to agree to. Updates stop before the
    // profile is unloaded, and a dialog opened without a host skips both.
    if (m_window)
    {
        m_window->DisableUpdates();
        if (profileLoaded)
            m_window->UnloadProfile();
    }
    return true;
}

void zpCFlashProgramDlg::OnStart(wxCommandEvent& event)
{
    if (m_started)
    {
        event.Skip(); // "Close": the dialog ends with OK
        return;
    }
    // The choices are captured while the controls are still live, and this same value is both
    // confirmed and run.
    FlashOperationData operation = GetFlashOperationData();
    if (!ConfirmOperation(operation))
        return;

    // The focus goes on from each control that greys out, to Cancel in the end. The runner
    // lights Cancel up, so it starts before Start greys out, and Start hands the focus to it.
    for (wxWindow* child : m_panelFlashChoice->GetChildren())
        DisablePassingFocus(child);
    // The loop covers direct children only, hence the separate one for the flash choice panel. The
    // message text stays enabled because it shows the progress and the outcome.
    for (wxWindow* child : m_panel->GetChildren())
        if (child != m_error)
            DisablePassingFocus(child);
    // Left bound, this handler would enable Start again at the next update-UI event, as the input
    // is still valid while the operation runs.
    m_startButton->Unbind(wxEVT_UPDATE_UI, &zpCFlashProgramDlg::OnUpdateStartButton, this);
    m_statusText = _("Operation in progress...");
    m_started = true;
    // The operation is moved into the thread object, so nothing below this line may use it.
    m_runner->Start(
        std::make_unique<ThreadFlashProgram>(m_runner.get(), this, m_device, std::move(operation)));
    DisablePassingFocus(m_startButton);
}

void zpCFlashProgramDlg::OnProgramDone(wxCommandEvent& event)
{
    // The event's number is 1 for success, with the message to show as its string. Any other
    // number is a failure whose string holds the details; those go to the log while the dialog
    // shows a short summary.
    if (event.GetInt() == 1)
    {
        m_statusText = event.GetString();
        m_succeeded = true;
        ApplyMessageColour();
    }
    else
    {
        // The radio buttons still tell which operation ran, since the controls were disabled when
        // it started.
        if (m_eraseAll->GetValue() || m_eraseSectors->GetValue())
            m_statusText = _("Erasing flash failed");
        else if (m_program->GetValue())
            m_statusText = _("Programming flash failed");
        else
            Fail("Unknown flash operation", __func__, __LINE__);
        wxLogError("%s\n\n%s", m_statusText, event.GetString());
    }
    m_startButton->SetLabel(_("&Close"));
    // Nothing disables the button again, because OnStart removed its update handler; the next
    // press finds m_started set and closes the dialog.
    m_startButton->Enable();
    DisablePassingFocus(m_cancelButton);
    // A Cancel pressed during the operation greyed out with the focus, when nothing else could
    // take it: "Close" takes it now.
    const wxWindow* focus = wxWindow::FindFocus();
    // The focus is moved only when it is lost, on a disabled control or in another top-level
    // window, so a usable control in this dialog keeps it.
    if (!focus || !focus->IsEnabled() || wxGetTopLevelParent(const_cast<wxWindow*>(focus)) != this)
        m_startButton->SetFocus();
}

// Input errors and failures in the colour of errors; the success message in the normal text
// colour, so it does not read as one more error.
void zpCFlashProgramDlg::ApplyMessageColour()
{
    m_error->SetForegroundColour(m_succeeded ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                             : PickThemeColor(ErrorText));
    m_error->Refresh();
}

// Fits the controls to the chosen target. The FMC EEPROM can't be erased from here, so its branch
// also selects programming; otherwise a disabled erase choice could stay selected and be used by
// Start.
void zpCFlashProgramDlg::OnTargetChanged(wxCommandEvent&)
{
    const bool flash = IsFlashSelected();
    m_eraseAll->Enable(flash);
    m_eraseSectors->Enable(flash);
    if (flash)
    {
        const zpTFlashLayout layout = GetCurrentFlashLayout();
        // A new range can pull a spin control's value along: a start sector of 3 becomes 10 when
        // the range turns into 10 to 99. The address labels are therefore worked out again
        // afterwards.
        for (wxSpinCtrl* spin : {m_sectorFrom, m_sectorTo, m_startSector})
            spin->SetRange(static_cast<int>(layout.minUserSector), static_cast<int>(layout.maxUserSector));
        UpdateAddressLabels();
    }
    else
        m_program->SetValue(true);
}

void zpCFlashProgramDlg::UpdateAddressLabels()
{
    if (!IsFlashSelected())
        return; // the FMC EEPROM has no sectors
    const zpTFlashLayout layout = GetCurrentFlashLayout();
    // Start sector 10 with 65536-byte sectors gives byte address 0xa0000, and with 256-byte pages
    // the page address is 0xa00. A page size of zero shows "N/A" rather than being divided by.
    const uint32_t byte = layout.sectorSize * static_cast<uint32_t>(m_startSector->GetValue());
    m_byteAddress->SetLabel(wxString::Format("%#06x", byte));
    m_pageAddress->SetLabel(layout.pageSize == 0 ? wxString("N/A")
                                                 : wxString::Format("%#04x", byte / layout.pageSize));
}

// The status of a started operation wins over input errors, so the input is no longer checked once
// there is one. Labels are compared before they are set because this runs again and again while
// the dialog is idle.
void zpCFlashProgramDlg::OnUpdateErrorText(wxUpdateUIEvent&)
{
    if (!m_statusText.empty())
    {
        if (m_error->GetLabel() != m_statusText)
            m_error->SetLabel(m_statusText);
        m_error->Show();
        m_error2->Hide();
        return;
    }
    wxString error;
    wxString hint;
    if (ValidateInput(&error, &hint))
        m_error->Hide();
    else
    {
        if (m_error->GetLabel() != error)
            m_error->SetLabel(error);
        m_error->Show();
    }
    // ValidateInput clears the hint on each call, so it disappears as soon as the file fits or
    // another choice makes it pointless.
    if (!hint.empty())
    {
        if (m_error2->GetLabel() != hint)
            m_error2->SetLabel(hint);
        m_error2->Show();
    }
    else
        m_error2->Hide();
}

void zpCFlashProgramDlg::OnUpdateStartButton(wxUpdateUIEvent& event)
{
    // The same check feeds the error text, so Start is available exactly when no input error is
    // shown.
    EnablePassingFocus(event, m_startButton, ValidateInput(nullptr, nullptr));
}
