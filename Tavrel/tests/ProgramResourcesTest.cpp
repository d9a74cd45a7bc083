// The program's own resources, which its start-up adds (the lookups themselves are tested on the
// windows' base floor, Tavrel/core/tests/ResourcesTest.cpp).

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "Resources.h"
#include "WindowTest.h"

namespace
{

class ResourcesTest : public testing::Test
{
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "resources"); }
    void TearDown() override { frame->Destroy(); }

    wxFrame* frame = nullptr;
};

TEST_F(ResourcesTest, BuiltInPreferencesPageHasItsControls)
{
    auto* panel = new wxPanel;
    Resources::LoadPanel(panel, frame, "IDD_PREFERENCES");
    for (const char* name : {"radio_update_slow", "radio_update_medium", "radio_update_fast",
                             "IDC_PREF_CONFIGPLL", "IDC_PREF_SHOWPANELSINTASKBAR", "IDC_PREF_ASYNCTRANSFER",
                             "radio_appearance_system", "radio_appearance_light", "radio_appearance_dark"})
        EXPECT_NO_THROW(Resources::GetControl<wxWindow>(panel, name)) << name;
    EXPECT_EQ(Resources::GetControl<wxCheckBox>(panel, "IDC_PREF_CONFIGPLL")->GetLabel(),
              "Configure PLL before FPGA download.");
}

} // namespace
