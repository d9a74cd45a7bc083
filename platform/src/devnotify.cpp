/*
 * Keeps a table of windows that want to hear about device changes of one class, and posts each
 * broadcast to those whose class matches. Registering hands out an id that is later needed to
 * unregister. One mutex guards the table and the id counter.
 */
#include "platform/devnotify.h"

#include "platform/faults.h"
#include "platform/lasterror.h"

#include <map>
#include <mutex>
#include <vector>

namespace zpPlatform
{

namespace
{

struct Registration
{
    WindowHandle window;
    Guid classGuid;
};

std::mutex g_mutex;
std::map<uint64_t, Registration> g_registrations;
// Ids count upwards and are not reused, so an old handle cannot remove a newer registration.
uint64_t g_next = 1;

} // namespace

NotificationHandle RegisterDeviceInterfaceNotification(WindowHandle window, const Guid& classGuid)
{
    if (ConsumeCallFailure(PlatformCall::RegisterDeviceNotification))
        return {};
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    std::lock_guard lock(g_mutex);
    const uint64_t id = g_next++;
    g_registrations.emplace(id, Registration{window, classGuid});
    return NotificationHandle{id};
}

bool UnregisterDeviceNotification(NotificationHandle handle)
{
    if (ConsumeCallFailure(PlatformCall::UnregisterDeviceNotification))
        return false;
    std::lock_guard lock(g_mutex);
    // Unregistering the same handle twice ends here the second time.
    if (g_registrations.erase(handle.value) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

void BroadcastDeviceInterfaceChange(DeviceChangeEvent event, const Guid& classGuid,
                                    const std::string& devicePath)
{
    BroadcastDeviceChange(
        event, std::make_shared<DeviceBroadcast>(BROADCAST_DEVICE_INTERFACE, classGuid, devicePath));
}

void BroadcastDeviceChange(DeviceChangeEvent event, std::shared_ptr<const DeviceBroadcast> broadcast)
{
    // The matching windows are copied under the lock and the messages posted after it is released,
    // so posting does not hold up registrations. A window registered twice for the class is listed
    // twice and gets two messages.
    std::vector<WindowHandle> windows;
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [id, registration] : g_registrations)
        {
            if (registration.classGuid == broadcast->classGuid)
                windows.push_back(registration.window);
        }
    }
    // A window destroyed since it registered simply gets nothing, and the bus's caller keeps
    // its own last error.
    const uint32_t lastError = GetLastError();
    for (WindowHandle window : windows)
        PostMessage(window, MESSAGE_DEVICE_CHANGE, event, 0, broadcast);
    SetLastError(lastError);
}

} // namespace zpPlatform
