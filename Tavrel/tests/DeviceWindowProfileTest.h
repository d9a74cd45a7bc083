#pragma once
// What the tests of the device window's own profile behaviour share (its panel toggles, colour
// button, component list, reload button, status texts, scripts, in the main frame): a main frame
// with one device window on a device of the test's choice (a recording test device, a simulated
// board, or none), profiles from the panels' fixtures folder or written on the fly, and a sound
// back end that records. The recording device and sound back end are the panel tests' own.
//
// Window tests: link `tavrel_device_window_profile_test_support` and run under the shell's
// window-test main (Xvfb).

#include "PanelTest.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCPanel.h"
#include "zpCSound.h"
#include "zpCTavrel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class DeviceWindowProfileTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A device window on a recording test device (trace in `trace`), on any implementation, or
    // without a device.
    zpCDeviceWindow* OpenRecordingDevice();
    zpCDeviceWindow* OpenWindow(std::unique_ptr<zpCTavrelImpl> impl);
    zpCDeviceWindow* OpenWindowWithoutDevice();

    // The path of a file in the panels' fixtures folder.
    static wxString Fixture(const char* name);
    // Writes a profile into the test's folder: the body goes inside <resource>.
    static wxString WriteProfile(const std::string& body, const std::string& version = "3.0.0.0",
                                 const std::string& name = "profile.xtr");
    // A folder of its own for this test, made on first use.
    static const std::string& TestFolder();

    // Loads the profile into `window` and returns LoadProfile's answer.
    bool Load(const wxString& path) { return window->LoadProfile(path); }
    zpCPanel* Panel(size_t index) const;
    // A window of the first panel by its window name, or null.
    wxWindow* FindInPanel(const wxString& name, size_t panel = 0) const;

    // Waits until the desktop has mapped a panel that was just shown: hiding it before that
    // would be undone when the map arrives.
    static void WaitUntilMapped(wxTopLevelWindow* panel);

    // Every captured log line, for failure messages.
    static std::string LogText();

    // Serves one update cycle of the device, as the update timer would.
    void RunUpdateCycle();

    TavrelFrame* frame = nullptr;
    zpCTavrelMT holder;
    zpCDeviceWindow* window = nullptr;
    std::shared_ptr<DeviceTrace> trace = std::make_shared<DeviceTrace>();
    std::shared_ptr<RecordingSoundBackend::Calls> sounds = std::make_shared<RecordingSoundBackend::Calls>();
};
