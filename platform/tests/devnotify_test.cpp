/*
 * Registers message windows for device broadcasts, sends broadcasts and checks which ones reach
 * the window procedure. A broadcast travels from BroadcastDeviceInterfaceChange to the procedure,
 * which files its path in one of two global lists; the tests dispatch pending messages before they
 * read those lists. Registration needs an existing window, and each test undoes its steps in
 * reverse: notification, window, class. The last test covers the text form of a Guid.
 */
#include "platform/devnotify.h"
#include "platform/faults.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zpPlatform;

namespace
{

std::vector<std::string> g_arrivals;
std::vector<std::string> g_removals;

intptr_t NotifiedProcedure(WindowHandle window, const Message& message)
{
    if (message.code == MESSAGE_DEVICE_CHANGE)
    {
        // The cast to a reference throws std::bad_cast if the message carries data of another
        // type, so wrong data cannot pass unnoticed.
        const auto& broadcast = dynamic_cast<const DeviceBroadcast&>(*message.data);
        EXPECT_EQ(broadcast.type, BROADCAST_DEVICE_INTERFACE);
        (message.wParam == DEVICE_ARRIVAL ? g_arrivals : g_removals).push_back(broadcast.devicePath);
    }
    return DefaultWindowProcedure(window, message);
}

const Guid OtherClass{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

} // namespace

TEST(DeviceNotificationTest, RegisteredWindowsGetTheBroadcastsOfTheirClassOnly)
{
    // The lists are global and outlive a test, so they are emptied before anything is counted.
    g_arrivals.clear();
    g_removals.clear();
    const ModuleHandle module = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&NotifiedProcedure));
    ASSERT_TRUE(RegisterWindowClass({"NotifiedWindow", NotifiedProcedure, module}));
    const WindowHandle window = CreateMessageWindow("NotifiedWindow", nullptr);
    const NotificationHandle usb = RegisterDeviceInterfaceNotification(window, USB_DEVICE_CLASS);
    ASSERT_TRUE(usb);

    // The window is registered for USB_DEVICE_CLASS alone, so of these three broadcasts "other"
    // must show up in neither list.
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, USB_DEVICE_CLASS, "one");
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, OtherClass, "other");
    BroadcastDeviceInterfaceChange(DEVICE_REMOVE_COMPLETE, USB_DEVICE_CLASS, "one");
    EXPECT_TRUE(DispatchPendingMessages());
    EXPECT_EQ(g_arrivals, std::vector<std::string>{"one"});
    EXPECT_EQ(g_removals, std::vector<std::string>{"one"});

    EXPECT_TRUE(UnregisterDeviceNotification(usb));
    // The first call used up the handle, so a second one fails with an error code instead of
    // succeeding again.
    EXPECT_FALSE(UnregisterDeviceNotification(usb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    BroadcastDeviceInterfaceChange(DEVICE_ARRIVAL, USB_DEVICE_CLASS, "two");
    EXPECT_TRUE(DispatchPendingMessages());
    // Still 1: "two" was sent after the registration ended and is not added.
    EXPECT_EQ(g_arrivals.size(), 1u);

    DestroyWindow(window);
    UnregisterWindowClass("NotifiedWindow", module);
}

TEST(DeviceNotificationTest, RegistrationFailsForAMissingWindowOrAnInjectedFailure)
{
    EXPECT_FALSE(RegisterDeviceInterfaceNotification(WindowHandle{424242}, USB_DEVICE_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    ScopedCallFailures failures;
    // The last argument lets one call through: the first registration below succeeds, and the
    // second fails with the given code.
    InjectCallFailure(PlatformCall::RegisterDeviceNotification, ERROR_NOT_ENOUGH_MEMORY, 1);
    const ModuleHandle module = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&NotifiedProcedure));
    ASSERT_TRUE(RegisterWindowClass({"NotifiedWindow2", NotifiedProcedure, module}));
    const WindowHandle window = CreateMessageWindow("NotifiedWindow2", nullptr);
    const NotificationHandle first = RegisterDeviceInterfaceNotification(window, USB_DEVICE_CLASS);
    EXPECT_TRUE(first);
    EXPECT_FALSE(RegisterDeviceInterfaceNotification(window, OtherClass));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    UnregisterDeviceNotification(first);
    DestroyWindow(window);
    UnregisterWindowClass("NotifiedWindow2", module);
}

TEST(GuidTest, TextFormsRoundTrip)
{
    EXPECT_EQ(USB_DEVICE_CLASS.ToString(), "{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    EXPECT_EQ(ToLowerCaseString(BOARD_USB_INTERFACE_CLASS), "{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}");
    EXPECT_EQ(Guid::Parse("{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25}"), BOARD_USB_INTERFACE_CLASS);
    // The braces are part of the form, so the bare text is refused. The next text has them but
    // ends in g, which is no hexadecimal digit.
    EXPECT_FALSE(Guid::Parse("5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a25"));
    EXPECT_FALSE(Guid::Parse("{5e3a9c71-2b84-4d6f-a1c9-3f7e0b6d8a2g}"));
}
