// What the device window tells of a load in its status text and boxes: a clean load, a load the
// loader reported errors in, and a file without a first panel.

#include "DeviceWindowControls.h"
#include "DeviceWindowProfileTest.h"

#include <wx/button.h>

namespace
{

class ProfileStatusTest : public DeviceWindowProfileTest
{
protected:
    void SetUp() override
    {
        DeviceWindowProfileTest::SetUp();
        OpenRecordingDevice();
    }
};

TEST_F(ProfileStatusTest, TheStatusTextSaysWhetherTheLoaderReportedErrors)
{
    struct Case
    {
        const char* fixture;
        const char* status;
    };
    const Case cases[] = {
        {"panels-1-2-4.xtr", "Tavrel profile loaded successfully."},
        {"unknown-class.xtr", "Tavrel profile loaded but with some errors."},
    };
    for (const Case& c : cases)
    {
        window->SetStatusText("before");
        ASSERT_TRUE(Load(Fixture(c.fixture))) << c.fixture;
        EXPECT_EQ(window->GetStatusText(), c.status) << c.fixture;
        EXPECT_TRUE(Controls(window).ReloadButton()->IsShown()) << c.fixture;
        EXPECT_TRUE(WindowTest::RecordedDialogTexts().empty()) << c.fixture;
    }
}

TEST_F(ProfileStatusTest, AFileWithoutPanelOneIsAnEmptyProfile)
{
    window->SetStatusText("before");
    ASSERT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel2\"/>")));
    EXPECT_TRUE(Session().GetPanels().empty());
    EXPECT_TRUE(window->IsProfileLoaded()) << "the panel list exists, empty";
    const std::vector<wxString> dialogs = WindowTest::RecordedDialogTexts();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "The profile XML was valid, but no dialogs have been specified.\nTherefore, the "
                          "profile is essentially null.  Sorry.");
    EXPECT_EQ(window->GetStatusText(), "before");
    EXPECT_FALSE(Controls(window).ReloadButton()->IsShown());
}

} // namespace
