#pragma once

#include "zpCDisconnectHandler.h"

#include <wx/dialog.h>

#include <string>

class wxPanel;
class wxSimplebook;

// Base of the modal dialogs that act on one device. While it runs modally it listens for the
// removal of its device; then it disables OK and slides in a page saying the device is gone,
// leaving the user only Cancel.
class zpCDeviceDialog : public wxDialog, private zpCDisconnectHandler
{
public:
    zpCDeviceDialog(const std::string& serialNumber, wxWindow* parent, const wxString& title,
                    const wxString& okLabel);
    ~zpCDeviceDialog() override;

    int ShowModal() override;

    // The sentence of the disconnected page that says what can no longer be done.
    virtual wxString GetDisconnectedMessage() const = 0;

protected:
    // The first page of the book, on which subclasses build their controls and set its sizer.
    wxPanel* GetContentPanel() const { return m_content; }

    // The dialog's share of the removal signal, for callers that announce on their own signal.
    using zpCDisconnectHandler::Subscribe;
    using zpCDisconnectHandler::Unsubscribe;

private:
    void OnDeviceDisconnected() override;
    int GetOwnModalCount() const override { return 1; }

    wxSimplebook* m_book = nullptr;
    wxPanel* m_content = nullptr;
};
