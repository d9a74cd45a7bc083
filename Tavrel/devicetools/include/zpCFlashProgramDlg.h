#pragma once
// The "Flash Programming" dialog of a device window: the user picks a flash (system flash, FPGA
// flash or the FMC EEPROM), an operation (erase all, erase sectors, program a file) and starts
// it. Input is checked while it is edited; the operation runs on a worker thread under the
// device lock with a gauge and a working Cancel button, and its outcome stays in the dialog for
// the device window's status line.

#include "FlashOperation.h"
#include "zpCDeviceDialog.h"
#include "zpCTavrelMT.h"
#include "zpTavrelTypes.h"

#include <memory>

class wxButton;
class wxChoice;
class wxCommandEvent;
class wxFilePickerCtrl;
class wxGauge;
class wxPanel;
class wxRadioButton;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;
class wxUpdateUIEvent;
class zpCFlashProgramHost;
class zpCWorkerThreadRunner;

// The worker's outcome: the integer is 1 for success and 0 for failure, the string the message.
wxDECLARE_EVENT(EVT_FLASH_OPERATION_DONE, wxCommandEvent);

class zpCFlashProgramDlg : public zpCDeviceDialog
{
public:
    // Targets of choice_flash.
    enum Choice
    {
        ChoiceSystemFlash = 0,
        ChoiceFPGAFlash = 1,
        ChoiceFMC16 = 2,
        ChoiceFMC8 = 3
    };
    static constexpr uint32_t FMC16_SIZE = 65536;
    static constexpr uint32_t FMC8_SIZE = 256;

    // Throws std::logic_error "Device information not available" for a holder without a device.
    zpCFlashProgramDlg(zpCFlashProgramHost* window, const zpCTavrelMT& device);
    ~zpCFlashProgramDlg() override;

    wxString GetDisconnectedMessage() const override;

    // The outcome of the last operation ("Operation in progress..." while it runs).
    const wxString& GetStatusText() const { return m_statusText; }

    zpTFlashLayout GetCurrentFlashLayout() const;
    bool IsFlashSelected() const;
    // Bytes the current target takes from the current start sector.
    uint32_t GetAvailableSizeOfCurrentFlash() const;
    FlashOperationData GetFlashOperationData() const;
    // Valid input; else the error (and a hint when there is one) in the targets given.
    bool ValidateInput(wxString* error, wxString* hint) const;
    bool ConfirmOperation(const FlashOperationData& operation);

    bool IsStarted() const { return m_started; }

private:
    int Selection() const;
    void OnStart(wxCommandEvent& event);
    void OnProgramDone(wxCommandEvent& event);
    void OnTargetChanged(wxCommandEvent& event);
    void UpdateAddressLabels();
    void OnUpdateErrorText(wxUpdateUIEvent& event);
    void OnUpdateStartButton(wxUpdateUIEvent& event);
    void ApplyMessageColour();

    zpCFlashProgramHost* m_window;
    zpCTavrelMT m_device;
    zpTDeviceInfo m_info{};
    wxString m_statusText;
    bool m_started = false;
    bool m_succeeded = false;

    wxPanel* m_panel = nullptr;
    wxPanel* m_panelFlashChoice = nullptr;
    wxChoice* m_choiceFlash = nullptr;
    wxRadioButton* m_eraseAll = nullptr;
    wxRadioButton* m_eraseSectors = nullptr;
    wxSpinCtrl* m_sectorFrom = nullptr;
    wxSpinCtrl* m_sectorTo = nullptr;
    wxRadioButton* m_program = nullptr;
    wxFilePickerCtrl* m_file = nullptr;
    wxRadioButton* m_raw = nullptr;
    wxRadioButton* m_configuration = nullptr;
    wxSpinCtrl* m_startSector = nullptr;
    wxStaticText* m_pageAddress = nullptr;
    wxStaticText* m_byteAddress = nullptr;
    wxStaticText* m_error = nullptr;
    wxStaticText* m_error2 = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_startButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    std::unique_ptr<zpCWorkerThreadRunner> m_runner;
};
