#pragma once
// Device-interface notifications: a window registers for a class of device interfaces and then
// receives MESSAGE_DEVICE_CHANGE whenever an interface of that class arrives or goes away.
// wParam holds the event, the message's data a DeviceBroadcast.

#include "platform/guid.h"
#include "platform/messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zpPlatform
{

enum DeviceChangeEvent : uint64_t
{
    DEVICE_ARRIVAL = 0x8000,
    DEVICE_REMOVE_COMPLETE = 0x8004,
};

enum BroadcastType : uint32_t
{
    BROADCAST_VOLUME = 2,
    BROADCAST_PORT = 3,
    BROADCAST_DEVICE_INTERFACE = 5,
};

struct DeviceBroadcast : MessageData
{
    DeviceBroadcast(uint32_t t, const Guid& g, std::string path)
        : type(t), classGuid(g), devicePath(std::move(path))
    {
    }
    uint32_t type;
    Guid classGuid;
    std::string devicePath;
};

struct NotificationHandle
{
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

// None (ERROR_INVALID_WINDOW_HANDLE) for a window that does not exist.
NotificationHandle RegisterDeviceInterfaceNotification(WindowHandle window, const Guid& classGuid);
// False (ERROR_INVALID_HANDLE) for a registration that does not exist.
bool UnregisterDeviceNotification(NotificationHandle handle);

// What a bus does when an interface comes or goes: every window registered for the class gets
// the message in its thread's queue.
void BroadcastDeviceInterfaceChange(DeviceChangeEvent event, const Guid& classGuid,
                                    const std::string& devicePath);
// The same for a broadcast of any type (a volume or a port as well as a device interface), to
// the windows registered for its class: what a window gets besides the interface changes.
void BroadcastDeviceChange(DeviceChangeEvent event, std::shared_ptr<const DeviceBroadcast> broadcast);

} // namespace zpPlatform
