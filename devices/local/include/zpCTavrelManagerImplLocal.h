#pragma once
// The local realm: the boards attached to this computer. A hidden message-only window receives
// the system's device-interface notifications and reports the known boards by serial number;
// starting to monitor also reports every board already present. The window belongs to the
// thread that starts monitoring and is served by that thread's message loop (in the program the
// GUI thread's own loop). Diagnostics go to the debugger output, not to the user.

#include "zpCTavrelManagerImpl.h"

#include "platform/devnotify.h"
#include "platform/messages.h"
#include "platform/pcie.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// What every local realm shares: its receiver of reports and how it opens a device.
class zpCTavrelManagerImplLocalBase : public zpCTavrelManagerImpl
{
public:
    // Tries the device kinds in their order.
    std::unique_ptr<zpCTavrelImpl> Open(const std::string& serial) override;

protected:
    explicit zpCTavrelManagerImplLocalBase(zpCRealmReports& callbacks) : m_callbacks(callbacks) {}

    zpCRealmReports& m_callbacks;
};

class zpCTavrelManagerImplLocal : public zpCTavrelManagerImplLocalBase
{
public:
    static constexpr const char* WindowClassName = "ZephlonManagerWindow";

    explicit zpCTavrelManagerImplLocal(zpCRealmReports& callbacks);
    // Removes what monitoring set up; failures only reach the debugger output.
    ~zpCTavrelManagerImplLocal() override;
    zpCTavrelManagerImplLocal(const zpCTavrelManagerImplLocal&) = delete;
    zpCTavrelManagerImplLocal& operator=(const zpCTavrelManagerImplLocal&) = delete;

    void StartMonitoring() override;
    void StopMonitoring() override;
    // Dispatches the calling thread's messages until ExitMonitoringLoop (its code) or the
    // time-out (0; a time-out of 0 means none).
    int32_t RunMonitoringLoop(void* reserved, int32_t timeoutMs) override;
    // May be called from any thread.
    void ExitMonitoringLoop(int32_t exitCode) override;

private:
    static intptr_t WindowProcedure(zpPlatform::WindowHandle window, const zpPlatform::Message& message);
    void AttachWindow(zpPlatform::WindowHandle window);
    void OnDeviceChange(const zpPlatform::Message& message);
    void RegisterNotification(zpPlatform::NotificationHandle& registration, const zpPlatform::Guid& classGuid,
                              const char* failure);
    void ReportPresentBoards();
    void Teardown();
    void ForgetLoopThread(uint32_t thread);

    bool m_windowClass = false;
    zpPlatform::WindowHandle m_window;
    zpPlatform::NotificationHandle m_usbNotification;
    zpPlatform::NotificationHandle m_pciNotification;
    std::mutex m_lock;
    uint32_t m_monitoringThread = 0;
};

// The device interface class of the PCI Express boards' driver.
inline constexpr zpPlatform::Guid ZP_PCIE_DRIVER_INTERFACE_CLASS = zpPlatform::PCIE_DRIVER_INTERFACE_CLASS;

// One line to the debugger output, formatted printf-style: at most 1022 characters of message,
// then a carriage return and line feed.
void OutputDebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
