/*
 * Sets up the frame, device, profile host and sound back end that panel tests run on, and takes
 * them down again. What the device and back end are asked goes into records held by shared_ptr, so
 * a test still reads them through `trace` and `sounds` after handing the recorders over. Opening a
 * host replaces the one before.
 */
#include "PanelTest.h"

#include "zpCTavrel.h"

#include <wx/filename.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

int32_t RecordingTestDevice::UpdateWireIns(const zpTEndpointWords& wireIns)
{
    // A failing call returns before it is recorded, so wireInUpdates holds only the updates that
    // succeeded.
    if (m_trace->failWith)
        return m_trace->failWith;
    m_trace->wireInUpdates.push_back(wireIns);
    return NoError;
}

int32_t RecordingTestDevice::ActivateTriggerIn(int32_t endpoint, int32_t bit)
{
    if (m_trace->failWith)
        return m_trace->failWith;
    m_trace->triggerIns.emplace_back(endpoint, bit);
    return NoError;
}

int32_t RecordingTestDevice::UpdateWireOuts(zpTEndpointWords& wireOuts)
{
    // failWith is not consulted, so reads keep succeeding while writes fail.
    wireOuts = m_trace->wireOuts;
    return NoError;
}

int32_t RecordingTestDevice::UpdateTriggerOuts(zpTEndpointWords& triggerOuts)
{
    triggerOuts = m_trace->triggerOuts;
    // Cleared after the copy: a trigger bit set by a test is seen in one update only.
    m_trace->triggerOuts = {};
    return NoError;
}

bool RecordingSoundBackend::Play(const wxString& path)
{
    m_calls->played.push_back(path);
    return true;
}

void PanelTest::SetUp()
{
    WindowTest::ClearLog();
    WindowTest::ClearAsserts();
    WindowTest::ClearDialogs();
    SetSoundBackend(std::make_unique<RecordingSoundBackend>(sounds));
    frame = new wxFrame(nullptr, wxID_ANY, "Tavrel", wxDefaultPosition, wxSize(400, 300));
    frame->Show();
}

void PanelTest::TearDown()
{
    // The host goes before the frame, since unloading calls Destroy on panels whose parent is that
    // frame.
    CloseWindow();
    frame->Destroy();
    // wxWidgets deletes top-level windows later, from idle processing, so events are pumped until
    // none is left over for the next test.
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    SetSoundBackend(nullptr);
}

PanelTestHost* PanelTest::OpenRecordingDevice()
{
    return OpenWindow(std::make_unique<RecordingTestDevice>(trace));
}

PanelTestHost* PanelTest::OpenWindow(std::unique_ptr<zpCTavrelImpl> impl)
{
    return Open(zpCTavrelMT(std::make_unique<zpCTavrel>(std::move(impl))));
}

PanelTestHost* PanelTest::OpenWindowWithoutDevice()
{
    return Open(zpCTavrelMT());
}

PanelTestHost* PanelTest::Open(zpCTavrelMT device)
{
    CloseWindow();
    holder = std::move(device);
    m_host = MakeHost(frame, holder);
    window = m_host.get();
    return window;
}

void PanelTest::CloseWindow()
{
    m_host.reset();
    window = nullptr;
}

std::unique_ptr<PanelTestHost> PanelTest::MakeHost(wxWindow* parent, zpCTavrelMT device)
{
    return std::make_unique<PanelTestHost>(parent, std::move(device));
}

wxString PanelFileTest::Fixture(const char* name)
{
    return wxString(PANEL_FIXTURES_DIR) + "/" + name;
}

const std::string& PanelFileTest::TestFolder()
{
    static std::atomic<int> made{0};
    static std::string folder;
    if (folder.empty())
    {
        // Built once per process, so later calls return the same path: process 4711 gets
        // panels-4711-1 under the test home.
        folder =
            WindowTest::TestHome() + "/panels-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    }
    return folder;
}

wxString PanelFileTest::WriteProfile(const std::string& body, const std::string& version,
                                     const std::string& name)
{
    const std::string path = TestFolder() + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned; an existing file of that name is replaced.
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<resource version=\"" << version << "\">\n"
                        << body << "\n</resource>\n";
    return wxString::FromUTF8(path);
}

zpCPanel* PanelFileTest::Panel(size_t index) const
{
    const std::vector<zpCPanel*> panels = LoadedPanels();
    return index < panels.size() ? panels[index] : nullptr;
}

wxWindow* PanelFileTest::FindInPanel(const wxString& name, size_t panel) const
{
    zpCPanel* frame = Panel(panel);
    return frame ? frame->GetContentWindow()->FindWindow(name) : nullptr;
}

void PanelFileTest::RunUpdateCycle()
{
    // Needs a device in `holder`; HasDevice is not asked here.
    holder.Lock()->UpdateWireOutsAndTriggerOuts();
}

std::string PanelFileTest::LogText()
{
    std::string text;
    for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
        text += "[" + std::to_string(entry.level) + "] " + entry.text.utf8_string() + "\n";
    return text;
}

void PanelFileTest::WaitUntilMapped(wxTopLevelWindow* panel)
{
    // The toolkit's show event comes at once; the X server tells when the window is there.
    WindowTest::WaitUntilOnScreen(panel, 5000);
}
