#include "zpCPanelFilePipe.h"

#include "DialogFocus.h"
#include "zpCConfigStore.h"
#include "zpCMessageBox.h"
#include "zpCTavrel.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
std::unique_ptr<zpCFilePipeDialogs>& InstalledDialogs()
{
    static std::unique_ptr<zpCFilePipeDialogs> dialogs;
    return dialogs;
}

// Closes the file once, whichever way the transfer ends.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A FIFO or a device would hold the window until a peer came, or never end: the file is opened
// without waiting and taken only when it is a regular file, which is emptied only then. Null when
// it cannot be used.
std::FILE* OpenTransferFile(const wxString& path, bool pipeIn, bool append)
{
    const int access = pipeIn ? O_RDONLY : O_WRONLY | O_CREAT | (append ? O_APPEND : 0);
    const int fd = ::open(path.fn_str(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return nullptr;
    const auto refuse = [fd]() -> std::FILE*
    {
        ::close(fd);
        return nullptr;
    };
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return refuse();
    if (!pipeIn && !append && ::ftruncate(fd, 0) != 0)
        return refuse();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse();
    std::FILE* file = ::fdopen(fd, pipeIn ? "rb" : append ? "ab" : "wb");
    return file ? file : refuse();
}
} // namespace

std::optional<zpCFilePipeDialogs::Choice> zpCFilePipeDialogs::ChooseFile(wxWindow* parent, bool forSaving,
                                                                         const wxString& directory)
{
    wxFileDialog dialog(parent, _("Select a file to transfer..."), directory, wxString(),
                        _("All files (*.*)|*.*"), forSaving ? wxFD_SAVE : wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    const zpCFocusReturn focusReturn(parent);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return Choice{dialog.GetPath(), dialog.GetDirectory()};
}

bool zpCFilePipeDialogs::ConfirmOverwrite(wxWindow* parent)
{
    return ShowMessageBox(_("This file exists and will be overwritten.\nClick Ok to overwrite or Cancel."),
                          _("File Exists"), wxOK | wxCANCEL | wxICON_EXCLAMATION, parent) == wxOK;
}

void zpCFilePipeDialogs::ReportOpenFailure(wxWindow* parent)
{
    ShowMessageBox(_("The file could not be opened."), _("File Error"), wxOK | wxICON_ERROR, parent);
}

zpCFilePipeDialogs& zpCFilePipeDialogs::Get()
{
    static zpCFilePipeDialogs toolkit;
    return InstalledDialogs() ? *InstalledDialogs() : toolkit;
}

void zpCFilePipeDialogs::Set(std::unique_ptr<zpCFilePipeDialogs> dialogs)
{
    InstalledDialogs() = std::move(dialogs);
}

wxBEGIN_EVENT_TABLE(zpCPanelFilePipe, wxButton) EVT_BUTTON(wxID_ANY, zpCPanelFilePipe::OnButton)
    wxEND_EVENT_TABLE()

        zpCPanelFilePipe::~zpCPanelFilePipe() = default;

void zpCPanelFilePipe::SetChunkSize(int64_t bytes)
{
    if (bytes >= MIN_CHUNK_SIZE && bytes <= MAX_CHUNK_SIZE && bytes % 2 == 0)
        settings.chunkSize = static_cast<int32_t>(bytes);
}

void zpCPanelFilePipe::SetBlockSize(int64_t bytes)
{
    const bool usable = bytes >= MIN_BLOCK_SIZE && bytes <= MAX_BLOCK_SIZE && bytes % 2 == 0;
    settings.blockSize = usable ? static_cast<int32_t>(bytes) : -1;
}

void zpCPanelFilePipe::SetStartTrigger(int32_t endpoint, uint32_t bit)
{
    settings.startTriggerEndpoint = endpoint;
    settings.startTriggerBit = bit;
}

void zpCPanelFilePipe::SetDoneTrigger(int32_t endpoint, uint32_t bit)
{
    settings.doneTriggerEndpoint = endpoint;
    settings.doneTriggerBit = bit;
}

void zpCPanelFilePipe::OnButton(wxCommandEvent& event)
{
    event.Skip();
    if (!device.HasDevice())
        return;
    const bool pipeIn = IsFilePipeIn(address);
    if (!pipeIn && !IsFilePipeOut(address))
        return;
    const std::optional<wxString> path = ChooseFile(pipeIn);
    if (!path)
        return;
    // Only a regular file is asked about: anything else is refused by the transfer at once.
    if (!pipeIn && !settings.append && wxFileName::FileExists(*path) &&
        !zpCFilePipeDialogs::Get().ConfirmOverwrite(this))
        return;
    Transfer(*path, pipeIn);
}

std::optional<wxString> zpCPanelFilePipe::ChooseFile(bool pipeIn)
{
    wxString path = fileName;
    // Only a name that names nothing is dropped: a FIFO, a device or a folder exists, and is
    // refused by the transfer with its box rather than replaced by the dialog's choice.
    if (pipeIn && !path.empty() && !wxFileName::Exists(path))
        path.clear();
    if (!path.empty())
        return path;
    wxConfigBase* config = wxConfigBase::Get();
    const wxString directory = config->Read("MainWindow/LastFilePipePath", wxString());
    const std::optional<zpCFilePipeDialogs::Choice> choice =
        zpCFilePipeDialogs::Get().ChooseFile(this, !pipeIn, directory);
    if (!choice)
        return std::nullopt;
    zpCConfigStore::Batch batch(config);
    config->Write("MainWindow/LastFilePipePath", choice->directory);
    config->Write("MainWindow/LastFilePipeFile", choice->path);
    return choice->path;
}

void zpCPanelFilePipe::Transfer(const wxString& path, bool pipeIn)
{
    std::unique_ptr<std::FILE, FileCloser> file(OpenTransferFile(path, pipeIn, settings.append));
    if (!file)
    {
        // The box over the panel is the one report: a logged error would raise a second box, over
        // the main window.
        zpCFilePipeDialogs::Get().ReportOpenFailure(this);
        return;
    }
    zpFilePipeTransfer transfer(settings, address, path);
    {
        zpCTavrelMT::LockedDevice locked = device.Lock();
        transfer.Run(*locked, file.get());
    }
    errno = 0;
    if (std::fclose(file.release()) != 0 && !pipeIn)
    {
        const int error = errno;
        wxLogError("Failed to save pipe data to \"%s\" (%s)", path, wxString::FromUTF8(std::strerror(error)));
    }
}
