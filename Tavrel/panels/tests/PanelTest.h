#pragma once
// What panel tests share: a frame with one profile host (PanelTestHost.h, what the device window
// is to a panel file) on a device of the test's choice (a recording test device, a simulated
// board, or none), profiles from the fixtures folder or written on the fly, the panels and their
// components, and a sound back end that records.
//
// Window tests: link `tavrel_panels_test_support` and run under the toolkit's window-test main
// (Xvfb), with the panels and what lies below them only.

#include "PanelTestHost.h"
#include "WindowTest.h"
#include "zpCPanel.h"
#include "zpCSound.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a RecordingTestDevice was asked to do, and the words it answers with.
struct DeviceTrace
{
    std::vector<zpTEndpointWords> wireInUpdates;         // every UpdateWireIns, with the words sent
    std::vector<std::pair<int32_t, int32_t>> triggerIns; // (endpoint, bit) of every pulse
    zpTEndpointWords wireOuts{};                         // answered to the next UpdateWireOuts
    zpTEndpointWords triggerOuts{}; // answered once to the next UpdateTriggerOuts, then cleared
    int32_t failWith = 0;           // a non-zero code makes wire-in and trigger-in calls fail
};

// The test realm's device with working wires and triggers that records into a trace.
class RecordingTestDevice : public zpCTestTavrel
{
public:
    explicit RecordingTestDevice(std::shared_ptr<DeviceTrace> trace)
        : zpCTestTavrel("test"), m_trace(std::move(trace))
    {
    }
    int32_t UpdateWireIns(const zpTEndpointWords& wireIns) override;
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override;
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override;
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override;

private:
    std::shared_ptr<DeviceTrace> m_trace;
};

// Records instead of playing; a file is playable when its name ends in ".wav".
class RecordingSoundBackend : public zpCSoundBackend
{
public:
    struct Calls
    {
        std::vector<wxString> played; // paths, or "bell"
    };
    explicit RecordingSoundBackend(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}
    bool CanPlay(const wxString& path) override { return path.EndsWith(".wav"); }
    bool Play(const wxString& path) override;
    void Bell() override { m_calls->played.push_back("bell"); }

private:
    std::shared_ptr<Calls> m_calls;
};

// What every test of loaded panel files shares, whatever loads them (the profile host below, or
// the shell's device window): the device holder with what a recording device and the sound back
// end record, profiles from the fixtures folder or written on the fly into a folder of the test's
// own, the loaded panels and their windows, one update cycle, the captured log.
class PanelFileTest : public testing::Test
{
protected:
    // The path of a file in the panels' fixtures folder.
    static wxString Fixture(const char* name);
    // Writes a profile into the test's folder: the body goes inside <resource>.
    static wxString WriteProfile(const std::string& body, const std::string& version = "3.0.0.0",
                                 const std::string& name = "profile.xtr");
    // A folder of its own for this test, made on first use.
    static const std::string& TestFolder();

    // The panels of the loaded profile, in order, as whatever loaded them has them.
    virtual std::vector<zpCPanel*> LoadedPanels() const = 0;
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

    zpCTavrelMT holder;
    std::shared_ptr<DeviceTrace> trace = std::make_shared<DeviceTrace>();
    std::shared_ptr<RecordingSoundBackend::Calls> sounds = std::make_shared<RecordingSoundBackend::Calls>();
};

class PanelTest : public PanelFileTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A profile host on a recording test device (trace in `trace`), on any implementation, or
    // without a device; it takes the place of the one before.
    PanelTestHost* OpenRecordingDevice();
    PanelTestHost* OpenWindow(std::unique_ptr<zpCTavrelImpl> impl);
    PanelTestHost* OpenWindowWithoutDevice();
    // Unloads and deletes the host.
    void CloseWindow();

    // Loads the profile into `window` and returns LoadProfile's answer.
    bool Load(const wxString& path) { return window->LoadProfile(path); }
    std::vector<zpCPanel*> LoadedPanels() const override { return window->GetPanels(); }

    // The host of a floor above makes more of the program (the scripting floor's, the engine).
    virtual std::unique_ptr<PanelTestHost> MakeHost(wxWindow* parent, zpCTavrelMT device);

    wxFrame* frame = nullptr;
    PanelTestHost* window = nullptr;

private:
    PanelTestHost* Open(zpCTavrelMT device);

    std::unique_ptr<PanelTestHost> m_host;
};
