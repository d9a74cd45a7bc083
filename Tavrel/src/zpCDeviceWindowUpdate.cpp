// The device window's timers: the host-interface check, the update cycle of the subscribed
// components and the sensors' readings, with the buttons that switch the cycle and the sensors
// display.

#include "zpCDeviceWindow.h"

#include "TavrelApp.h"
#include "zpCPreferences.h"
#include "zpCTavrel.h"

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cmath>

namespace
{
// Readings that show the same text: NaN is not equal to itself but reads the same, and minus
// zero reads otherwise than zero.
bool SameReading(double shown, double read)
{
    if (std::isnan(shown) || std::isnan(read))
        return std::isnan(shown) && std::isnan(read);
    return shown == read && std::signbit(shown) == std::signbit(read);
}

} // namespace

const zpCBoardTimer& zpCDeviceWindow::GetTimer(TimerId id) const
{
    switch (id)
    {
    case HostInterfaceTimerId:
        return m_hostInterfaceTimer;
    case SensorsTimerId:
        return m_sensorsTimer;
    default:
        return m_updateTimer;
    }
}

int zpCDeviceWindow::GetWireUpdatePeriod(const zpCPreferences& preferences, bool remote)
{
    int period = 200;
    switch (preferences.WireUpdateInterval)
    {
    case 1:
        period = 100;
        break;
    case 2:
        period = 25;
        break;
    default:
        break;
    }
    return remote ? 10 * period : period;
}

int zpCDeviceWindow::CurrentUpdatePeriod() const
{
    return GetWireUpdatePeriod(wxGetApp().GetPreferences(), m_remote);
}

void zpCDeviceWindow::OnHostInterfaceTimer(wxTimerEvent&)
{
    if (!m_hostInterfaceEnabled)
        CheckHostInterface();
}

void zpCDeviceWindow::CheckHostInterface()
{
    bool enabled = false;
    {
        zpCTavrelMT::LockedDevice locked = m_device.TryLock();
        if (!locked)
            return;
        enabled = locked->IsTavrelEnabled();
    }
    if (enabled != m_hostInterfaceEnabled)
        OnHostInterfaceChanged();
}

void zpCDeviceWindow::OnHostInterfaceChanged()
{
    m_hostInterfaceEnabled = !m_hostInterfaceEnabled;
    UpdateConnectionIndicator();
    m_connectionIndicator->Refresh();
    m_updateButton->Show(m_hostInterfaceEnabled);
    UpdateTimerState();
    // The host-interface timer has work only while the interface is missing: from its answer on
    // the update cycle watches it, and when the cycle finds it gone the timer takes over again.
    // Left running it would only wake the program four times a second for nothing.
    if (!m_remote)
    {
        if (m_hostInterfaceEnabled)
            m_hostInterfaceTimer.Stop();
        else
            m_hostInterfaceTimer.Start(HOST_INTERFACE_PERIOD_MS, wxTIMER_CONTINUOUS);
    }
    Layout();
}

void zpCDeviceWindow::UpdateConnectionIndicator()
{
    if (m_hostInterfaceEnabled)
    {
        m_connectionIndicator->SetBitmap(m_connected);
        m_connectionIndicator->SetToolTip(_("Tavrel enabled"));
    }
    else
    {
        m_connectionIndicator->SetBitmap(m_disconnected);
        m_connectionIndicator->SetToolTip(_("Tavrel host interface not detected"));
    }
}

void zpCDeviceWindow::UpdateTimerState()
{
    if (m_hostInterfaceEnabled && m_updatesEnabled)
    {
        m_updateTimer.StartOnce(CurrentUpdatePeriod());
        m_updateButton->SetBitmap(m_updateOn, wxLEFT);
        m_updateButton->SetToolTip(_("Disable WireOut and TriggerOut updates"));
    }
    else
    {
        m_updateTimer.Stop();
        m_updateButton->SetBitmap(m_updateOff, wxLEFT);
        m_updateButton->SetToolTip(_("Enable WireOut and TriggerOut updates"));
    }
}

void zpCDeviceWindow::PauseTimers()
{
    for (zpCBoardTimer* timer : {&m_updateTimer, &m_sensorsTimer, &m_hostInterfaceTimer})
    {
        if (!timer->IsRunning())
            continue;
        m_pausedTimers.push_back({timer, timer->GetInterval(), timer->IsOneShot()});
        timer->Stop();
    }
}

void zpCDeviceWindow::ResumeTimers()
{
    for (const PausedTimer& timer : m_pausedTimers)
        timer.timer->Start(timer.interval, timer.oneShot);
    m_pausedTimers.clear();
}

void zpCDeviceWindow::OnToggleUpdates(wxCommandEvent&)
{
    m_updatesEnabled = !m_updatesEnabled;
    UpdateTimerState();
}

void zpCDeviceWindow::DisableUpdates()
{
    m_updatesEnabled = false;
    UpdateTimerState();
}

void zpCDeviceWindow::OnUpdateTimer(wxTimerEvent&)
{
    // The timer is one-shot and armed again only when the cycle is over, so cycles never overlap
    // and a slow device stretches the period instead of piling up events. It stays stopped when
    // the cycle found the host interface gone: the host-interface timer watches for its return.
    struct Rearm
    {
        zpCDeviceWindow* window;
        ~Rearm()
        {
            if (window->m_hostInterfaceEnabled && window->m_updatesEnabled)
                window->m_updateTimer.StartOnce(window->CurrentUpdatePeriod());
        }
    } rearm{this};

    RunUpdateCycle(m_device, m_remote, m_hostInterfaceEnabled, [this] { OnHostInterfaceChanged(); });
}

bool zpCDeviceWindow::RunUpdateCycle(const zpCTavrelMT& device, bool remote, bool hostInterfaceEnabled,
                                     const std::function<void()>& onHostInterfaceChanged)
{
    zpCTavrelMT::LockedDevice locked = device.TryLock();
    if (!locked)
        return false;
    // The subscribed components update themselves in here; a failed read serves nobody.
    locked->UpdateWireOutsAndTriggerOuts();
    if (!remote && locked->IsTavrelEnabled() != hostInterfaceEnabled)
        onHostInterfaceChanged();
    return true;
}

void zpCDeviceWindow::OnSensorsTimer(wxTimerEvent&)
{
    zpCTavrelMT::LockedDevice locked = m_device.TryLock();
    if (!locked)
        return;
    zpCDeviceSensors sensors;
    if (locked->GetDeviceSensors(sensors) != 0)
        return;
    if (sensors.size() != m_sensorValues.size())
    {
        wxFAIL_MSG("Number of sensors is not supposed to change");
        return;
    }
    // A board's readings mostly stay as they were from one tick to the next, and a text is only
    // made again for a reading that changed.
    m_shownSensors.resize(sensors.size());
    for (size_t i = 0; i < sensors.size(); ++i)
    {
        const zpTDeviceSensor& sensor = sensors[i];
        std::optional<ShownSensor>& shown = m_shownSensors[i];
        if (shown && shown->type == sensor.type && SameReading(shown->value, sensor.value))
            continue;
        shown = ShownSensor{sensor.type, sensor.value};
        m_sensorValues[i]->SetLabel(FormatValue(sensor));
    }
}

void zpCDeviceWindow::OnToggleSensors(wxCommandEvent&)
{
    sensorsShown = !sensorsShown;
    if (m_sensorsPanel)
        m_sensorsPanel->Show(sensorsShown);
    if (sensorsShown)
        m_sensorsTimer.Start(SENSORS_PERIOD_MS, wxTIMER_CONTINUOUS);
    else
        m_sensorsTimer.Stop();
    LayoutAndFit();
}

void zpCDeviceWindow::OnPreferencesChanged(const zpCPreferences& preferences)
{
    if (m_updateTimer.IsRunning())
        m_updateTimer.StartOnce(GetWireUpdatePeriod(preferences, m_remote));
    m_session->RestylePanels(preferences.ShowPanelsInTaskbar);
}
