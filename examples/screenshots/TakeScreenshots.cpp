// Takes the pictures of the README: the program's own windows on the demo's simulated boards,
// each saved as <name>.png into the folder TAVREL_TEST_ARTIFACTS names (tools/screenshots.sh
// gives docs/). Not a test: it runs only when the script calls it.

#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

// Brings the window to the front, lets it paint, and saves what the screen shows of it.
void Picture(wxWindow* window, const std::string& name)
{
    ASSERT_TRUE(window) << name;
    wxTopLevelWindow* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    if (top)
        top->Raise();
    window->Refresh();
    WindowTest::Pump(600);
    EXPECT_NE(WindowTest::SaveScreenshot(window, name.c_str()), "") << name;
    std::printf("picture %s\n", name.c_str());
}

wxDialog* ShownModalDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && dialog->IsShown())
            return dialog;
    return nullptr;
}

// A picture of each page of a dialog's notebook (or of the dialog without one), then the dialog
// is cancelled.
void PictureDialog(wxDialog& dialog, const std::string& name)
{
    WindowTest::Pump(600);
    auto* book = dynamic_cast<wxNotebook*>(dialog.FindWindow("preferences_book"));
    if (!book)
        Picture(&dialog, name);
    for (size_t page = 0; book && page < book->GetPageCount(); ++page)
    {
        book->SetSelection(page);
        Picture(&dialog, name + "-" + std::to_string(page + 1));
    }
    dialog.EndModal(wxID_CANCEL);
}

// Opens a modal dialog for real and takes its pictures from inside its loop.
class WhileModal : public wxTimer
{
public:
    explicit WhileModal(std::string name) : m_name(std::move(name)) { Start(50); }
    void Notify() override
    {
        if (wxDialog* dialog = ShownModalDialog())
        {
            Stop();
            PictureDialog(*dialog, m_name);
        }
    }

private:
    std::string m_name;
};

void Click(wxWindow* button)
{
    ASSERT_TRUE(button && button->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

TEST(Screenshots, TheDemoAndTheTools)
{
    for (const char* dialogClass : {"zpCPreferencesDialog", "zpCFlashProgramDlg", "wxDialog"})
        WindowTest::AnswerDialogs(dialogClass, wxID_NONE);
    setenv("TAVREL_SIM_BOARDS", TAVREL_EXAMPLES_DIR "/demo-boards.toml", 1);
    wxGetApp().UpdatePreferences(zpCPreferences());

    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
    frame->ShowNewDeviceWindows(windows);
    ASSERT_TRUE(frame->devices.count("DEMO300001"));
    zpCDeviceWindow* demo = frame->devices["DEMO300001"];

    // As `make run` starts: the profile, then the bitstream; then the counter runs a while.
    ASSERT_TRUE(demo->LoadProfile(TAVREL_EXAMPLES_DIR "/demo.xtr"));
    ASSERT_TRUE(demo->StartFPGADownload(TAVREL_DEMO_BITSTREAMS "/demo.bit"));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return demo->GetStatusText().Contains("complete"); }, 60000))
        << demo->GetStatusText();
    WindowTest::Pump(2500);
    for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
        std::printf("log %lu: %s\n", static_cast<unsigned long>(entry.level), entry.text.utf8_string().c_str());

    Picture(frame, "main-frame");
    Picture(demo, "device-window");
    // A load shows the first panel; the pictures show them all.
    demo->ShowAllPanels(true);
    WindowTest::Pump(600);
    const std::vector<zpCPanel*> panels = demo->GetPanels();
    for (size_t i = 0; i < panels.size(); ++i)
        Picture(panels[i], "demo-panel-" + std::to_string(i + 1));

    {
        WhileModal take("preferences");
        wxCommandEvent menu(wxEVT_MENU, wxID_PREFERENCES);
        frame->ProcessWindowEvent(menu);
    }
    {
        WhileModal take("device-settings");
        Click(demo->GetSettingsButton());
    }
    {
        WhileModal take("flash-programming");
        Click(demo->GetFlashButton());
    }
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
