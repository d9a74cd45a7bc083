#include "DeviceWindowProfileTest.h"

#include "TavrelApp.h"
#include "zpCDeviceColorPool.h"
#include "zpCPreferences.h"

#include <wx/filename.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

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

wxString DeviceWindowProfileTest::Fixture(const char* name)
{
    return wxString(PANEL_FIXTURES_DIR) + "/" + name;
}

const std::string& DeviceWindowProfileTest::TestFolder()
{
    static std::atomic<int> made{0};
    static std::string folder;
    if (folder.empty())
    {
        folder =
            WindowTest::TestHome() + "/panels-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    }
    return folder;
}

wxString DeviceWindowProfileTest::WriteProfile(const std::string& body, const std::string& version,
                                               const std::string& name)
{
    const std::string path = TestFolder() + "/" + name;
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<resource version=\"" << version << "\">\n"
                        << body << "\n</resource>\n";
    return wxString::FromUTF8(path);
}

zpCPanel* DeviceWindowProfileTest::Panel(size_t index) const
{
    const std::vector<zpCPanel*> panels = window->GetPanels();
    return index < panels.size() ? panels[index] : nullptr;
}

wxWindow* DeviceWindowProfileTest::FindInPanel(const wxString& name, size_t panel) const
{
    zpCPanel* frame = Panel(panel);
    return frame ? frame->GetContentWindow()->FindWindow(name) : nullptr;
}

void DeviceWindowProfileTest::RunUpdateCycle()
{
    holder.Lock()->UpdateWireOutsAndTriggerOuts();
}

std::string DeviceWindowProfileTest::LogText()
{
    std::string text;
    for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
        text += "[" + std::to_string(entry.level) + "] " + entry.text.utf8_string() + "\n";
    return text;
}

void DeviceWindowProfileTest::WaitUntilMapped(wxTopLevelWindow* panel)
{
    // The toolkit's show event comes at once; the X server tells when the window is there.
    WindowTest::WaitUntilOnScreen(panel, 5000);
}
