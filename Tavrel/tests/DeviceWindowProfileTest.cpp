/*
 * Gives each test a fresh main frame and a sound back end that records, then opens a device window
 * on the device the test picks. The device stays reachable through `holder` and the window through
 * `window`; both are replaced by the next opening.
 */
#include "DeviceWindowProfileTest.h"

#include "TavrelApp.h"
#include "zpCDeviceColorPool.h"
#include "zpCPreferences.h"

void DeviceWindowProfileTest::SetUp()
{
    WindowTest::ClearLog();
    WindowTest::ClearAsserts();
    WindowTest::ClearDialogs();
    zpCDeviceColorPool::Reset();
    wxGetApp().UpdatePreferences(zpCPreferences());
    SetSoundBackend(std::make_unique<RecordingSoundBackend>(sounds));
    frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
}

void DeviceWindowProfileTest::TearDown()
{
    frame->Destroy();
    // Destroying a top-level window only schedules its deletion, so events run until it is gone.
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    SetSoundBackend(nullptr);
}

zpCDeviceWindow* DeviceWindowProfileTest::OpenRecordingDevice()
{
    return OpenWindow(std::make_unique<RecordingTestDevice>(trace));
}

zpCDeviceWindow* DeviceWindowProfileTest::OpenWindow(std::unique_ptr<zpCTavrelImpl> impl)
{
    holder = zpCTavrelMT(std::make_unique<zpCTavrel>(std::move(impl)));
    window = zpCDeviceWindow::Open(frame, holder);
    return window;
}

zpCDeviceWindow* DeviceWindowProfileTest::OpenWindowWithoutDevice()
{
    window = zpCDeviceWindow::CreateNull(frame);
    return window;
}
