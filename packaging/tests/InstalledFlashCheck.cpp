// The flash dialog of the installed program on the demo's USB 3.0 board. installed_program_test.sh
// copies this program into the bin folder of an installed tree and runs it there, so the
// program's folders are worked out from that place, as they are for the installed Tavrel.

#include "AppPaths.h"
#include "FlashOperation.h"
#include "Resources.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"
#include "zpCFlashProgramDlg.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <cstdlib>
#include <string>

namespace
{

// The installed tree's prefix: the parent of the folder that holds this program.
std::string Prefix()
{
    wxFileName folder = wxFileName::DirName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    folder.RemoveLastDir();
    return folder.GetPath().utf8_string();
}

class InstalledFlashCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* boards = std::getenv("TAVREL_SIM_BOARDS");
        ASSERT_NE(boards, nullptr) << "run by installed_program_test.sh with the demo's boards";
        WindowTest::ClearLog();
        WindowTest::ClearDialogs();
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
        frame->Show();
        std::vector<zpCDeviceWindow*> windows;
        ASSERT_TRUE(frame->StartUsingRealm("local", &windows));
        frame->ShowNewDeviceWindows(windows);
        ASSERT_TRUE(frame->devices.count("DEMO300001"));
        demo = frame->devices["DEMO300001"];
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    TavrelFrame* frame = nullptr;
    zpCDeviceWindow* demo = nullptr;
};

TEST_F(InstalledFlashCheck, TheProgramsFoldersAreThoseOfTheInstall)
{
    EXPECT_EQ(GetProgramDirectory().utf8_string(), Prefix() + "/share/tavrel");
    EXPECT_EQ(GetProgramLibraryDirectory().utf8_string(), Prefix() + "/lib/tavrel");
    EXPECT_EQ(GetFlashLoaderPath("QB4100-K160T"),
              Prefix() + "/share/tavrel/bitfiles/QB4100-K160T/flashloader.bit");
}

// Erasing the FPGA flash configures the board's flash loader first: the erase succeeds only when
// the dialog found the installed loader.
TEST_F(InstalledFlashCheck, TheFlashDialogErasesTheFpgaFlashThroughTheInstalledLoader)
{
    zpCFlashProgramDlg dialog(demo, demo->GetDevice());
    auto* choice = Resources::GetControl<wxChoice>(&dialog, "choice_flash");
    const int fpga = choice->FindString("FPGA Flash");
    ASSERT_NE(fpga, wxNOT_FOUND) << "targets: " << choice->GetCount();
    choice->SetSelection(fpga);
    wxCommandEvent changed(wxEVT_CHOICE, choice->GetId());
    changed.SetInt(fpga);
    changed.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(changed);
    Resources::GetControl<wxRadioButton>(&dialog, "rbtn_erase_all")->SetValue(true);
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_OK);

    auto* start = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    ASSERT_NE(start, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, start->GetId());
    click.SetEventObject(start);
    start->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(dialog.IsStarted());
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return start->IsEnabled(); }, 60000));
    EXPECT_EQ(dialog.GetStatusText().utf8_string(), "All sectors erased successfully.")
        << "log: "
        << (WindowTest::CapturedLog().empty() ? wxString() : WindowTest::CapturedLog().back().text);
}

} // namespace
