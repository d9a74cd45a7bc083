// Takes the pictures of the README: the program's own windows on the demo's simulated boards,
// each saved as <name>.png into the folder TAVREL_TEST_ARTIFACTS names (tools/screenshots.sh
// gives docs/). Not a test: it runs only when the script calls it.
//
// The screen has no window manager: a window is where the program puts it, but only once the X
// server has mapped it there, some turns of the event loop after it was shown; each picture
// waits for that.

#include "DeviceWindowControls.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCPanel.h"
#include "zpCPreferences.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/wizard.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

// True when every pixel of the picture has the same colour, as an unpainted window has.
bool IsBlank(const std::string& path)
{
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG) || !image.IsOk())
        return true;
    const unsigned char* data = image.GetData();
    const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    for (size_t i = 3; i < bytes; ++i)
        if (data[i] != data[i % 3])
            return false;
    return true;
}

// Brings the window's top-level window to the front, lets it paint, and saves what the screen
// shows of the window.
void Picture(wxWindow* window, const std::string& name)
{
    ASSERT_TRUE(window) << name;
    wxTopLevelWindow* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    ASSERT_TRUE(top) << name;
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(top)) << name << " is not on the screen";
    top->Raise();
    top->Refresh();
    top->Update();
    WindowTest::Pump(500);
    const std::string path = WindowTest::SaveScreenshot(window, name.c_str());
    ASSERT_NE(path, "") << name;
    EXPECT_FALSE(IsBlank(path)) << name << " shows nothing";
    const wxRect rect = window->GetScreenRect();
    std::printf("picture %s: %dx%d at %d,%d\n", name.c_str(), rect.width, rect.height, rect.x, rect.y);
}

// The modal dialog shown last: the one on top when dialogs are opened from dialogs.
wxDialog* TopModalDialog()
{
    wxDialog* top = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && dialog->IsShown())
            top = dialog;
    return top;
}

// Runs the action on the next modal dialog from inside its own loop: constructed before the
// dialog is opened, it waits for a modal dialog other than the one below it.
class WhileModal : public wxTimer
{
public:
    explicit WhileModal(std::function<void(wxDialog&)> action)
        : m_action(std::move(action)), m_below(TopModalDialog())
    {
        Start(50);
    }
    void Notify() override
    {
        wxDialog* dialog = TopModalDialog();
        if (!dialog || dialog == m_below)
            return;
        Stop();
        m_ran = true;
        m_action(*dialog);
    }
    ~WhileModal() override { EXPECT_TRUE(m_ran) << "no dialog opened"; }

private:
    std::function<void(wxDialog&)> m_action;
    wxDialog* m_below;
    bool m_ran = false;
};

void Click(wxWindow* button)
{
    ASSERT_TRUE(button && button->IsShown() && button->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

wxString FileNameText(const wxString& text)
{
    wxString name;
    for (wxUniChar c : text.Lower())
        name += wxIsalnum(c) ? c : wxUniChar('-');
    return name;
}

// A picture of each page of a settings dialog that has not been taken yet, named by the page;
// the first time it meets the device information page with its update button, also the pages
// of the firmware update wizard that need no web service.
void PicturePages(wxDialog& dialog, const std::string& prefix, std::set<wxString>& taken)
{
    auto* book = dynamic_cast<wxNotebook*>(dialog.FindWindow("preferences_book"));
    ASSERT_TRUE(book) << prefix;
    for (size_t page = 0; page < book->GetPageCount(); ++page)
    {
        const wxString title = book->GetPageText(page);
        if (!taken.insert(title).second)
            continue;
        book->SetSelection(page);
        Picture(&dialog, prefix + FileNameText(title).utf8_string());

        wxWindow* update = book->GetPage(page)->FindWindow("update");
        if (update && update->IsShown())
        {
            WhileModal wizard(
                [](wxDialog& shown)
                {
                    auto* wizard = dynamic_cast<wxWizard*>(&shown);
                    ASSERT_TRUE(wizard);
                    Picture(wizard, "firmware-update-start");
                    Click(wizard->FindWindow(wxID_FORWARD));
                    Picture(wizard, "firmware-update-sign-in");
                    wizard->EndModal(wxID_CANCEL);
                });
            Click(update);
        }
    }
}

TEST(Screenshots, TheDemoAndTheTools)
{
    for (const char* dialogClass : {"zpCPreferencesDialog", "wxDialog", "wxWizard"})
        WindowTest::AnswerDialogs(dialogClass, wxID_NONE);
    setenv("TAVREL_SIM_BOARDS", TAVREL_EXAMPLES_DIR "/demo-boards.toml", 1);
    wxGetApp().UpdatePreferences(zpCPreferences());

    auto* frame = new TavrelFrame;
    ASSERT_TRUE(frame->Create());
    frame->Show();
    // As the program starts: the devices come once the main window is on the screen. Added
    // before, the window keeps the size of its first layout on the screen.
    ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
    // The pointer waits in the far corner of the screen, where it raises no tooltip in a picture.
    const wxPoint corner =
        frame->ScreenToClient(wxPoint(wxGetDisplaySize().GetWidth() - 1, wxGetDisplaySize().GetHeight() - 1));
    frame->WarpPointer(corner.x, corner.y);
    std::vector<zpCDeviceWindow*> windows;
    ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
    frame->ShowNewDeviceWindows(windows);
    ASSERT_TRUE(frame->devices.count("DEMO300001"));
    zpCDeviceWindow* demo = frame->devices["DEMO300001"];

    // As `make run` starts: the profile, then the bitstream; then the counter runs a while.
    ASSERT_TRUE(demo->GetProfileSession().LoadProfile(TAVREL_EXAMPLES_DIR "/demo.xtr"));
    ASSERT_TRUE(demo->StartFPGADownload(TAVREL_DEMO_BITSTREAMS "/demo.bit"));
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return demo->GetStatusText().Contains("complete"); }, 60000))
        << demo->GetStatusText();
    WindowTest::Pump(2500);

    Picture(frame, "main-frame");
    Picture(demo, "device-window");
    // A load shows the first panel; the pictures show them all.
    demo->GetProfileSession().ShowAllPanels(true);
    const std::vector<zpCPanel*> panels = demo->GetProfileSession().GetPanels();
    ASSERT_FALSE(panels.empty());
    for (size_t i = 0; i < panels.size(); ++i)
    {
        const std::string name = "demo-panel-" + std::to_string(i + 1);
        Picture(panels[i], name);
        // A text or control past the edge of its panel, or under its status bar, is cut off in
        // the window as in the picture.
        EXPECT_EQ(WindowTest::ChildrenOutsideClientArea(panels[i]), std::vector<std::string>())
            << name << " cuts its content: size the panel for it";
        EXPECT_EQ(
            WindowTest::ChildrenOutsideClientArea(panels[i]->GetContentWindow(), panels[i]->GetComponents()),
            std::vector<std::string>())
            << name << " cuts its content: size the panel for it";
    }

    {
        WhileModal take(
            [](wxDialog& dialog)
            {
                auto* book = dynamic_cast<wxNotebook*>(dialog.FindWindow("preferences_book"));
                ASSERT_TRUE(book);
                for (size_t page = 0; page < book->GetPageCount(); ++page)
                {
                    book->SetSelection(page);
                    Picture(&dialog, "preferences-" + FileNameText(book->GetPageText(page)).utf8_string());
                }
                dialog.EndModal(wxID_CANCEL);
            });
        wxCommandEvent menu(wxEVT_MENU, wxID_PREFERENCES);
        frame->ProcessWindowEvent(menu);
    }
    {
        WhileModal take(
            [](wxDialog& dialog)
            {
                Picture(&dialog, "flash-programming");
                dialog.EndModal(wxID_CANCEL);
            });
        Click(Controls(demo).FlashButton());
    }

    // The settings editor of every demo board (the PCI Express one appears on a scan): each
    // page once, from the first board that has it.
    frame->ScanUSB();
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return frame->devices.count("DEMOPCI001") > 0; }, 20000));
    std::set<wxString> taken;
    for (const char* serial : {"DEMO300001", "DEMO200001", "DEMOTRX001", "DEMOPCI001"})
    {
        ASSERT_TRUE(frame->devices.count(serial)) << serial;
        zpCDeviceWindow* window = frame->devices[serial];
        WhileModal take(
            [&](wxDialog& dialog)
            {
                PicturePages(dialog, "settings-", taken);
                dialog.EndModal(wxID_CANCEL);
            });
        Click(Controls(window).SettingsButton());
    }
    for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
        if (entry.level <= wxLOG_Warning)
            std::printf("log %lu: %s\n", static_cast<unsigned long>(entry.level),
                        entry.text.utf8_string().c_str());

    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
