#pragma once
// What the tests of the device window's own profile behaviour share (its panel toggles, colour
// button, component list, reload button, status texts, scripts, in the main frame): a main frame
// with one device window on a device of the test's choice (a recording test device, a simulated
// board, or none), profiles from the panels' fixtures folder or written on the fly, and a sound
// back end that records. The recording device and sound back end are the panel tests' own.
//
// Window tests: link `tavrel_app_profile_test_support` and run under the shell's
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

class DeviceWindowProfileTest : public PanelFileTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A device window on a recording test device (trace in `trace`), on any implementation, or
    // without a device.
    zpCDeviceWindow* OpenRecordingDevice();
    zpCDeviceWindow* OpenWindow(std::unique_ptr<zpCTavrelImpl> impl);
    zpCDeviceWindow* OpenWindowWithoutDevice();

    // The profile session of `window`: its panels, scripts and components.
    zpCProfileSession& Session() const { return window->GetProfileSession(); }
    // Loads the profile into `window` and returns LoadProfile's answer.
    bool Load(const wxString& path) { return Session().LoadProfile(path); }
    std::vector<zpCPanel*> LoadedPanels() const override { return Session().GetPanels(); }

    TavrelFrame* frame = nullptr;
    zpCDeviceWindow* window = nullptr;
};
