#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <wx/modalhook.h>

#include <string>
#include <vector>

// The application's announcement that a device has gone, with its serial number.
using zpDeviceRemovedSignal = boost::signals2::signal<void(const std::string& serialNumber)>;

// Runs its owner's disconnect action once, when the owner's device is announced as removed. When
// modal dialogs are open above the owner, the action waits until they have closed, so it never
// tears down a window under a running modal loop. Mixed into the windows and dialogs that work
// on one device.
class zpCDisconnectHandler : private wxModalDialogHook
{
public:
    explicit zpCDisconnectHandler(const std::string& serialNumber);
    ~zpCDisconnectHandler() override;

    // Listens to the main frame's device-removed signal and counts the modal dialogs from now on.
    void Subscribe();
    // Where Subscribe() finds the main frame's signal: the application sets it, as the frame is
    // of the shell above the windows' base. Null, or a source that gives none, means no frame.
    using SignalSource = zpDeviceRemovedSignal* (*)();
    static void SetSignalSource(SignalSource source);
    // The same on a given signal (the main frame's, or a test's).
    void Subscribe(zpDeviceRemovedSignal& signal);
    void Unsubscribe();

    bool IsSubscribed() const { return m_conn.connected(); }
    bool IsDisconnected() const { return m_disconnected; }
    const std::string& GetDisconnectSerialNumber() const { return m_serialNumber; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

    // The owner's reaction to the loss of its device.
    virtual void OnDeviceDisconnected() = 0;
    // How many of the counted modal dialogs are the owner itself (1 for a modal dialog).
    virtual int GetOwnModalCount() const = 0;

private:
    void OnDeviceRemoved(const std::string& serialNumber);
    int ModalCount() const { return static_cast<int>(m_modalDialogs.size()); }

    std::string m_serialNumber;
    boost::signals2::connection m_conn;
    // The modal dialogs shown and not yet closed since the hook was registered.
    std::vector<wxDialog*> m_modalDialogs;
    bool m_pending = false;
    bool m_disconnected = false;
};
