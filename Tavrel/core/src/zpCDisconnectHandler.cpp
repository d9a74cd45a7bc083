/*
 * Delivers the removal of one board, named by its serial number, to the tool that owns it.
 * Subscribing connects to the removal signal and registers the hook by which Enter and Exit keep
 * the list of open modal dialogs. A removal that arrives while more dialogs are open than the
 * tool's own stays pending until Exit brings the count down to them. m_disconnected lets just the
 * first matching removal through.
 */
#include "zpCDisconnectHandler.h"

#include "zpPrecondException.h"

#include <wx/debug.h>

#include <algorithm>
#include <iterator>

zpCDisconnectHandler::zpCDisconnectHandler(const std::string& serialNumber) : m_serialNumber(serialNumber) {}

zpCDisconnectHandler::~zpCDisconnectHandler()
{
    if (IsSubscribed())
        Unsubscribe();
}

namespace
{
zpCDisconnectHandler::SignalSource g_signalSource = nullptr;
} // namespace

void zpCDisconnectHandler::SetSignalSource(SignalSource source)
{
    g_signalSource = source;
}

void zpCDisconnectHandler::Subscribe()
{
    zpDeviceRemovedSignal* signal = g_signalSource ? g_signalSource() : nullptr;
    wxCHECK_RET(signal, "No main frame to announce removals.");
    Subscribe(*signal);
}

void zpCDisconnectHandler::Subscribe(zpDeviceRemovedSignal& signal)
{
    wxASSERT_MSG(!m_conn.connected(), "Shouldn't be already subscribed.");
    m_conn = signal.connect([this](const std::string& serialNumber) { OnDeviceRemoved(serialNumber); });
    Register();
}

void zpCDisconnectHandler::Unsubscribe()
{
    if (!m_conn.connected())
        throw zpPrecondException("Shouldn't be called if not subscribed.",
                                 "zpCDisconnectHandler::Unsubscribe", __FILE__, __LINE__);
    Unregister();
    m_modalDialogs.clear();
    m_conn.disconnect();
    m_conn = boost::signals2::connection();
}

int zpCDisconnectHandler::Enter(wxDialog* dialog)
{
    m_modalDialogs.push_back(dialog);
    return wxID_NONE;
}

void zpCDisconnectHandler::Exit(wxDialog* dialog)
{
    // A dialog that was already open when the hook was registered was never counted.
    const auto it = std::find(m_modalDialogs.rbegin(), m_modalDialogs.rend(), dialog);
    if (it == m_modalDialogs.rend())
        return;
    // A reverse iterator's base() points one past its element, hence the step. With a, b, a open,
    // closing a removes the last a.
    m_modalDialogs.erase(std::next(it).base());
    if (ModalCount() == GetOwnModalCount() && m_pending)
    {
        // Cleared before the call, so a dialog that closes inside OnDeviceDisconnected does not
        // deliver the removal again.
        m_pending = false;
        OnDeviceDisconnected();
    }
}

void zpCDisconnectHandler::OnDeviceRemoved(const std::string& serialNumber)
{
    if (serialNumber != m_serialNumber || m_disconnected)
        return;
    m_disconnected = true;
    if (ModalCount() <= GetOwnModalCount())
        OnDeviceDisconnected();
    else
        m_pending = true;
}
