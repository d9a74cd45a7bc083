#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/fs_mem.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "Resources.h"
#include "WindowTest.h"

namespace
{

// A panel with a control nested two panels deep, and a dialog of its own.
const char kFixture[] = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="test_outer">
    <object class="wxBoxSizer">
      <object class="sizeritem">
        <object class="wxPanel" name="test_middle">
          <object class="wxBoxSizer">
            <object class="sizeritem">
              <object class="wxPanel" name="test_inner">
                <object class="wxBoxSizer">
                  <object class="sizeritem">
                    <object class="wxTextCtrl" name="test_text"/>
                  </object>
                </object>
              </object>
            </object>
          </object>
        </object>
      </object>
    </object>
  </object>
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
  <object class="wxDialog" name="test_dialog">
    <title>Fixture</title>
    <object class="wxBoxSizer">
      <object class="sizeritem">
        <object class="wxCheckBox" name="test_dialog_check"><label>x</label></object>
      </object>
    </object>
  </object>
</resource>)";

class ResourcesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!wxFileSystem::HasHandlerForPath("memory:x"))
            wxFileSystem::AddHandler(new wxMemoryFSHandler);
        wxMemoryFSHandler::AddFileWithMimeType("resources_test.xrc", kFixture, sizeof kFixture - 1,
                                               "text/xml");
        ASSERT_TRUE(wxXmlResource::Get()->Load("memory:resources_test.xrc"));
    }

    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "resources"); }
    void TearDown() override { frame->Destroy(); }

    template <typename F> std::string MessageOf(F call)
    {
        try
        {
            call();
        }
        catch (const Resources::Exception& e)
        {
            return e.what();
        }
        return "no exception";
    }

    wxFrame* frame = nullptr;
};

TEST_F(ResourcesTest, FindsControlsNestedInPanelsButNotInChildDialogs)
{
    auto* panel = new wxPanel;
    Resources::LoadPanel(panel, frame, "test_outer");
    EXPECT_NE(Resources::GetControl<wxTextCtrl>(panel, "test_text"), nullptr);
    EXPECT_EQ(Resources::GetControl<wxWindow>(panel, "test_text"),
              static_cast<wxWindow*>(Resources::GetControl<wxTextCtrl>(panel, "test_text")));

    auto* dialog = new wxDialog;
    Resources::LoadDialog(dialog, panel, "test_dialog");
    EXPECT_EQ(MessageOf([&] { Resources::GetControl<wxCheckBox>(panel, "test_dialog_check"); }),
              "Control \"test_dialog_check\" not found in the resources.");
    EXPECT_NE(Resources::GetControl<wxCheckBox>(dialog, "test_dialog_check"), nullptr);
    dialog->Destroy();
}

TEST_F(ResourcesTest, ReportsEachFailureWithItsText)
{
    auto* panel = new wxPanel;
    Resources::LoadPanel(panel, frame, "test_outer");

    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"unknown control", [&] { Resources::GetControl<wxTextCtrl>(panel, "no_such_control"); },
         "Control \"no_such_control\" not found in the resources."},
        {"unknown control, any type", [&] { Resources::GetControl<wxWindow>(panel, "no_such_control"); },
         "Control \"no_such_control\" not found in the resources."},
        {"wrong type", [&] { Resources::GetControl<wxCheckBox>(panel, "test_text"); },
         "Control \"test_text\" is not of type wxCheckBox"},
        {"missing panel", [&] { Resources::LoadPanel(new wxPanel, frame, "no_such_panel"); },
         "Failed to load the panel \"no_such_panel\" from the resources."},
        {"missing dialog", [&] { Resources::LoadDialog(new wxDialog, frame, "no_such_dialog"); },
         "Failed to load the dialog \"no_such_dialog\" from the resources."},
        {"missing object", [&] { Resources::LoadObject<wxPanel>(frame, "no_such_panel"); },
         "Failed to load wxPanel \"no_such_panel\" from the resources."},
        {"object of another class", [&] { Resources::LoadObject<wxPanel>(frame, "test_dialog"); },
         "Failed to load wxPanel \"test_dialog\" from the resources."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf(c.call), c.message) << c.what;
}

TEST_F(ResourcesTest, ExceptionIsARuntimeErrorCarryingUtf8)
{
    const Resources::Exception e(wxString::FromUTF8("Steuerelement \xc3\xa4"));
    const std::runtime_error& base = e;
    EXPECT_STREQ(base.what(), "Steuerelement \xc3\xa4");
    Resources::Exception copy = e;
    EXPECT_STREQ(copy.what(), e.what());
}

TEST_F(ResourcesTest, LoadsObjectsOfTheAskedClass)
{
    wxPanel* panel = Resources::LoadObject<wxPanel>(frame, "test_outer");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetParent(), frame);
}

TEST_F(ResourcesTest, PropertyGridsAreBuiltWithTheirRows)
{
    auto* panel = new wxPanel;
    Resources::LoadPanel(panel, frame, "test_grid_panel");
    auto* grid = Resources::GetControl<wxPropertyGrid>(panel, "test_grid");
    EXPECT_TRUE(grid->HasFlag(wxPG_SPLITTER_AUTO_CENTER));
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
