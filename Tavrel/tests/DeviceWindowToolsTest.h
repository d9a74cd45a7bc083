#pragma once
// The device tools' tests' board (DeviceToolsWindowTest.h) with a device window on it in the main
// frame, for the tests of the tools as the device window opens them: its flash command, its ID
// link, its settings button, and what it shows of their outcome.

#include "DeviceToolsWindowTest.h"
#include "TavrelFrame.h"
#include "zpCDeviceWindow.h"

class DeviceWindowToolsTest : public DeviceToolsWindowTest
{
protected:
    ~DeviceWindowToolsTest() override
    {
        if (frame)
            frame->Destroy();
        frame = nullptr;
    }

    void OpenWindow(int32_t product = ZP_PRODUCT_QB4100K160T, zpTUsb3SimBoardOptions options = {})
    {
        OpenBoard(product, options);
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
        frame->Show();
        window = zpCDeviceWindow::Open(frame, holder);
        ASSERT_NE(window, nullptr);
        bus.ClearLog();
    }

    // The main frame, in place of the plain frame of the tools' own tests.
    TavrelFrame* frame = nullptr;
    zpCDeviceWindow* window = nullptr;
};
