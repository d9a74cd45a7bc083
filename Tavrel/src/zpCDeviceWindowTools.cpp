// What the device window does to the board: configuring its FPGA from a bitstream and the device
// tools it opens (the settings editor, flash programming, the device ID), and its end when the
// board goes.

#include "zpCDeviceWindow.h"

#include "LinkText.h"
#include "TavrelApp.h"
#include "ThreadFPGADownload.h"
#include "zpCConfigStore.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCFlashProgramDlg.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCPreferences.h"
#include "zpCSetIDStringDlg.h"
#include "zpCTavrel.h"
#include "zpCWorkerThread.h"

#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/stattext.h>

namespace
{
// Boards whose clock chip is programmed from its EEPROM before a configuration, by product.
bool HasPLL22150(int32_t product)
{
    switch (product)
    {
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 12:
    case 25:
        return true;
    default:
        return false;
    }
}

bool HasPLL22393(int32_t product)
{
    switch (product)
    {
    case 3:
    case 6:
    case 7:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

} // namespace

// FPGA configuration.

void zpCDeviceWindow::OnDownload(wxCommandEvent&)
{
    const wxString directory = wxConfigBase::Get()->Read("MainWindow/LastBitfilePath", wxString());
    wxFileDialog dialog(this, _("Select an FPGA configuration file..."), directory, wxString(),
                        _("Xilinx .bit and Altera .rbf (*.bit;*.rbf)|*.bit;*.rbf|All files (*.*)|*.*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_CANCEL)
        return;
    if (ShouldDiscardDialogInput())
        return;
    DownloadChosenFile(dialog.GetPath());
}

void zpCDeviceWindow::DownloadChosenFile(const wxString& path)
{
    {
        zpCConfigStore::Batch batch;
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("MainWindow/LastBitfilePath", wxFileName(path).GetPath());
        config->Write("MainWindow/LastBitfile", path);
    }
    StartFPGADownload(path);
}

bool zpCDeviceWindow::StartFPGADownload(const wxString& fileName)
{
    zpCTavrelMT::LockedDevice locked = m_device.Lock();
    const zpCPreferences& preferences = wxGetApp().GetPreferences();
    if (preferences.ConfigPLLBeforeDownload)
    {
        // Failures leave the clock as it was; the configuration goes on regardless.
        const int32_t product = locked->GetBoardModel();
        if (HasPLL22150(product))
        {
            zpCPLL22150 pll;
            if (locked->GetEepromPLL22150Configuration(pll) == 0)
                locked->SetPLL22150Configuration(pll);
        }
        else if (HasPLL22393(product))
        {
            zpCPLL22393 pll;
            if (locked->GetEepromPLL22393Configuration(pll) == 0)
                locked->SetPLL22393Configuration(pll);
        }
    }
    locked->EnableAsynchronousTransfers(preferences.AsynchronousTransfers);
    SetWorkerThread(std::make_unique<ThreadFPGADownload>(m_runner.get(), this, std::move(locked), fileName));
    return true;
}

void zpCDeviceWindow::SetWorkerThread(std::unique_ptr<zpCWorkerThread> thread)
{
    if (thread)
    {
        m_downloadButton->Disable();
        m_flashButton->Disable();
        m_statusLine->Hide();
        m_runner->Start(thread);
    }
    else
    {
        m_statusLine->Show();
        m_downloadButton->Enable();
        m_flashButton->Enable();
        CheckHostInterface();
    }
    LayoutAndFit();
    // A thread object the runner refused is destroyed here, which frees the device again.
    thread.reset();
}

void zpCDeviceWindow::OnFPGADownloadDone(wxCommandEvent& event)
{
    SetWorkerThread(nullptr);
    const int result = event.GetInt();
    wxString text;
    switch (result)
    {
    case zpCTavrel::DoneNotHigh:
        text = _("FPGA configuration failed: Done did not go high");
        break;
    case zpCTavrel::TransferError:
        text = _("FPGA configuration failed: transfer error");
        break;
    case zpCTavrel::CommunicationError:
        text = _("FPGA configuration failed: communication error");
        break;
    case zpCTavrel::InvalidBitstream:
        text = _("FPGA configuration failed: Invalid bitstream");
        break;
    case zpCTavrel::FileError:
        text = _("FPGA configuration failed: File error");
        // The file's name and why, on a line of its own; a name may hold an ampersand.
        if (!event.GetString().empty())
            text += "\n" + wxControl::EscapeMnemonics(event.GetString());
        break;
    default:
        if (result >= 0)
            text = wxString::Format(_("FPGA configuration complete (%d milliseconds)."), result);
        else
        {
            // A failure without a text of its own must not leave an earlier "complete" standing;
            // one that brought its own (a worker that threw: "not enough memory") shows it.
            const char* message = zpGetErrorMessage(result);
            const wxString reason = !event.GetString().empty() ? wxControl::EscapeMnemonics(event.GetString())
                                    : message                  ? wxString::FromUTF8(message)
                                                               : wxString::Format("%d", result);
            text = wxString::Format(_("FPGA configuration failed: %s"), reason);
        }
        break;
    }
    SetStatusText(text);
}

// Device tools.
void zpCDeviceWindow::OnSettings(wxCommandEvent&)
{
    wxCHECK_RET(HasDevice(), "Button should be disabled if there is no device.");
    if (!m_settingsEditor)
        m_settingsEditor = std::make_unique<zpCDeviceSettingsEditor>(m_device);
    m_settingsEditor->Show(this);
}

void zpCDeviceWindow::OnProgramFlash(wxCommandEvent&)
{
    SetStatusText(wxString());
    Update();
    zpCFlashProgramDlg dialog(this, m_device);
    if (dialog.ShowModal() == wxID_OK)
    {
        SetStatusText(dialog.GetStatusText());
        Update();
    }
}

void zpCDeviceWindow::OnSetDeviceID(wxCommandEvent&)
{
    if (!HasDevice())
        throw std::logic_error("Device information not available");
    zpTDeviceInfo info{};
    GetDeviceInfo(info);
    zpCSetIDStringDlg dialog(this, info);
    if (dialog.ShowModal() != wxID_OK || ShouldDiscardDialogInput())
        return;
    const std::string id = zpCSetIDStringDlg::ToDeviceID(dialog.GetDeviceIDString());
    const int32_t result = m_device.Lock()->SetDeviceID(id);
    // A device that refused the ID still holds the old one, so the window keeps showing that.
    if (result != 0)
    {
        wxLogError(_("The device ID could not be set: %s (error %d)."),
                   wxString::FromUTF8(zpCTavrel::GetErrorString(result)), result);
        return;
    }
    const std::string stored = id.substr(0, zpCSetIDStringDlg::MAX_ID_LENGTH);
    std::fill(std::begin(m_info.deviceID), std::end(m_info.deviceID), '\0');
    std::copy(stored.begin(), stored.end(), m_info.deviceID);
    m_identifierText = wxString::FromUTF8(stored);
    m_identifierLink->SetLabel(m_identifierText);
    LayoutAndFit();
}

bool zpCDeviceWindow::ShouldDiscardDialogInput()
{
    if (!HasDevice())
        return false;
    {
        zpCTavrelMT::LockedDevice locked = m_device.TryLock();
        if (!locked || locked->IsOpen())
            return false;
    }
    wxLogStatus(wxGetTopLevelParent(this) ? dynamic_cast<wxFrame*>(wxGetTopLevelParent(this)) : nullptr,
                _("Device disconnected, dialog input discarded."));
    return true;
}

void zpCDeviceWindow::OnDeviceDisconnected()
{
    // Destroyed once the event loop is idle, after the handlers now running have returned.
    wxTheApp->ScheduleForDestruction(this);
    Hide();
    if (wxSizer* sizer = GetContainingSizer())
        sizer->Detach(this);
}
