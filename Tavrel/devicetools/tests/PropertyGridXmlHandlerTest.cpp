/*
 * Registers an XRC text with a property grid once for the suite, builds a panel from it in a frame
 * of the test's own, and checks the flags, names, labels and values of the rows that come out.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>

#include "Resources.h"
#include "WindowTest.h"

// Property grids in the resources, built by the tools' own handler (DeviceToolsResources.cpp adds
// it as the program's start-up does).
namespace
{

// The row vendor carries no label, so its caption has to come from its name; sectors and vendor
// sit inside the category flash, while locked stands at the top level of the grid.
const char kFixture[] = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="test_grid_panel">
    <object class="wxBoxSizer">
      <object class="sizeritem">
        <object class="wxPropertyGrid" name="test_grid">
          <style>wxPG_SPLITTER_AUTO_CENTER|wxTAB_TRAVERSAL</style>
          <object class="wxPropertyCategory" name="flash">
            <label>Flash</label>
            <object class="wxUIntProperty" name="sectors"><label>Sectors</label><value>64</value></object>
            <object class="wxStringProperty" name="vendor"><value>Zephlon</value></object>
          </object>
          <object class="wxBoolProperty" name="locked"><label>Locked</label><value>True</value></object>
        </object>
      </object>
    </object>
  </object>
</resource>)";

class ResourcesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(WindowTest::LoadResourceText("property_grid_test.xrc", kFixture));
    }

    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "resources"); }
    // Destroy rather than delete: wxWidgets defers the deletion of a frame until its pending
    // events are done, and the panel goes with its parent.
    void TearDown() override { frame->Destroy(); }

    wxFrame* frame = nullptr;
};

TEST_F(ResourcesTest, PropertyGridsAreBuiltWithTheirRows)
{
    // The default constructor creates no native window yet; LoadPanel does that with the frame as
    // parent.
    auto* panel = new wxPanel;
    Resources::LoadPanel(panel, frame, "test_grid_panel");
    auto* grid = Resources::GetControl<wxPropertyGrid>(panel, "test_grid");
    EXPECT_TRUE(grid->HasFlag(wxPG_SPLITTER_AUTO_CENTER));
    // The part before the dot names the parent row, the part after it the child.
    wxPGProperty* sectors = grid->GetPropertyByName("flash.sectors");
    ASSERT_NE(sectors, nullptr);
    EXPECT_EQ(sectors->GetLabel(), "Sectors");
    EXPECT_EQ(sectors->GetValue().GetLong(), 64);
    ASSERT_NE(grid->GetPropertyByName("flash.vendor"), nullptr);
    EXPECT_EQ(grid->GetPropertyByName("flash.vendor")->GetLabel(), "vendor")
        << "the name labels a row without label";
    EXPECT_EQ(grid->GetPropertyByName("flash.vendor")->GetValueAsString(), "Zephlon");
    ASSERT_NE(grid->GetPropertyByName("locked"), nullptr);
    EXPECT_TRUE(grid->GetPropertyByName("locked")->GetValue().GetBool());
}

} // namespace
