#pragma once
// A panel button that moves a file through one pipe endpoint: the whole file to a pipe-in, or a
// fixed number of bytes from a pipe-out into a file. The file is named by the panel file or chosen
// in a file dialog; the transfer runs in the click handler, under the device lock from before the
// start trigger to after the done trigger.

#include "zpCPanelElement.h"
#include "zpFilePipeTransfer.h"

#include <wx/button.h>

#include <memory>
#include <optional>

// What the button asks the user. The toolkit's dialogs by default; tests install their own answers.
class zpCFilePipeDialogs
{
public:
    struct Choice
    {
        wxString path;      // the chosen file's full path
        wxString directory; // the folder the dialog was in
    };
    virtual ~zpCFilePipeDialogs() = default;
    // A save dialog for pipe-outs, an open dialog of existing files for pipe-ins; nothing on cancel.
    virtual std::optional<Choice> ChooseFile(wxWindow* parent, bool forSaving, const wxString& directory);
    // "File Exists": true to overwrite.
    virtual bool ConfirmOverwrite(wxWindow* parent);
    // "File Error".
    virtual void ReportOpenFailure(wxWindow* parent);

    static zpCFilePipeDialogs& Get();
    // Installs the answers for every file pipe; nullptr restores the toolkit's dialogs.
    static void Set(std::unique_ptr<zpCFilePipeDialogs> dialogs);
};

class zpCPanelFilePipe : public wxButton, public zpCPanelElement
{
public:
    static constexpr int32_t MIN_CHUNK_SIZE = 2;
    static constexpr int32_t MAX_CHUNK_SIZE = 0xFFFFF0;
    static constexpr int32_t MIN_BLOCK_SIZE = 16;
    static constexpr int32_t MAX_BLOCK_SIZE = 1024;

    zpCPanelFilePipe() = default;
    ~zpCPanelFilePipe() override;

    // Even sizes from 2 to 0xFFFFF0; any other leaves the chunk size as it is.
    void SetChunkSize(int64_t bytes);
    // Even sizes from 16 to 1024 select block calls; any other selects plain calls (-1).
    void SetBlockSize(int64_t bytes);
    void SetLength(int64_t bytes) { settings.length = bytes; }
    void SetAppend(bool append) { settings.append = append; }
    void SetStartTrigger(int32_t endpoint, uint32_t bit);
    void SetDoneTrigger(int32_t endpoint, uint32_t bit);
    void SetFileName(const wxString& name) { fileName = name; }

    const zpFilePipeSettings& GetSettings() const { return settings; }
    const wxString& GetFileName() const { return fileName; }

    void OnButton(wxCommandEvent& event);

private:
    // The file to use, asking when the panel file names none (or, for a pipe-in, a missing one);
    // nothing when the user cancels.
    std::optional<wxString> ChooseFile(bool pipeIn);
    void Transfer(const wxString& path, bool pipeIn);

    zpFilePipeSettings settings;
    wxString fileName;

    wxDECLARE_EVENT_TABLE();
};
