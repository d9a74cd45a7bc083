/*
 * Checks loading of panels, dialogs and objects from XRC text held in memory, lookup of their
 * controls by name, and the exact text of each failure. The fixture text is loaded once for the
 * suite, and every test parents what it loads to a fresh frame that is never shown. Expected
 * failures are turned into strings, so success and failure are compared the same way. The XRC
 * store is shared by the whole process, so what is loaded stays visible to later tests until it is
 * unloaded.
 */
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <string>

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
        ASSERT_TRUE(WindowTest::LoadResourceText("resources_test.xrc", kFixture));
    }

    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "resources"); }
    // Destroy() puts off the deletion of a top-level window and takes its children along, so
    // panels loaded onto the frame need no cleanup of their own.
    void TearDown() override { frame->Destroy(); }

    // Turns the outcome of a call into text. Only Resources::Exception is caught; another
    // exception type escapes and fails the test.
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
    // Asking for the base class must give the very same object; the cast makes both sides the same
    // pointer type.
    EXPECT_EQ(Resources::GetControl<wxWindow>(panel, "test_text"),
              static_cast<wxWindow*>(Resources::GetControl<wxTextCtrl>(panel, "test_text")));

    // The dialog is a child of the panel, so a search that went down into top-level children would
    // find its check box from the panel. The same name must be found only when the search starts
    // at the dialog.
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
    // "test_text" exists as a wxTextCtrl, so asking for a wxCheckBox gives the type message, while
    // an absent name gives "not found" even for wxWindow. "test_dialog" exists too, but as a
    // wxDialog, and LoadObject<wxPanel> reports it just like an absent name.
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
    // The two bytes c3 a4 are one character in the wxString; what() must give both bytes back,
    // whatever the locale's encoding.
    const Resources::Exception e(wxString::FromUTF8("Steuerelement \xc3\xa4"));
    // Binding the reference compiles only while Exception derives publicly from
    // std::runtime_error.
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

// The program reads its resource files when a window first asks for a resource: each way of
// asking finds what the put-off loading brings, which runs once.
TEST_F(ResourcesTest, PutOffLoadingRunsOnceBeforeTheFirstLookup)
{
    const std::function<void()> asks[] = {
        [this] { Resources::LoadPanel(new wxPanel, frame, "put_off_panel"); },
        [this] { Resources::LoadObject<wxPanel>(frame, "put_off_panel"); },
        [this]
        {
            auto* dialog = new wxDialog;
            Resources::LoadDialog(dialog, frame, "put_off_dialog");
            dialog->Destroy();
        },
    };
    // Each way of asking needs a pass and a registration of its own, since the first lookup uses
    // the loader up. The names differ (put_off_0.xrc, put_off_1.xrc, ...) because a memory file
    // stays registered after its resources are unloaded.
    for (size_t i = 0; i < std::size(asks); ++i)
    {
        SCOPED_TRACE(i);
        const std::string name = "put_off_" + std::to_string(i) + ".xrc";
        int loads = 0;
        Resources::LoadOnFirstUse(
            [&]
            {
                // Counted before the assertion, so a failed load still shows as a run.
                ++loads;
                ASSERT_TRUE(WindowTest::LoadResourceText(name, R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="put_off_panel"/>
  <object class="wxDialog" name="put_off_dialog"><title>Put off</title></object>
</resource>)"));
            });
        EXPECT_EQ(loads, 0) << "nothing is read before it is asked for";
        EXPECT_EQ(MessageOf(asks[i]), "no exception");
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(MessageOf(asks[i]), "no exception");
        EXPECT_EQ(loads, 1) << "read once";
        // Otherwise the next pass would find the put_off names left by this one, and its lookup
        // would succeed without its own loader. The name needs the "memory:" prefix under which
        // LoadResourceText loaded it.
        wxXmlResource::Get()->Unload("memory:" + name);
    }
}

} // namespace
