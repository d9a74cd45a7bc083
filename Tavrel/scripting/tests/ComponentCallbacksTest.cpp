// The script function a component names, called by name in the profile's engine of the panel
// module on every user action, for the buttons and the key panel.

#include "DisplayTestHelpers.h"
#include "ScriptPanelTest.h"
#include "zpCKeyPanel.h"
#include "zpCScriptEngine.h"

namespace
{

// The buttons' fixture, whose wire-ins 0 to 4 start with 0x1234 in their upper half and zero in
// the lower half.
class ButtonsTest : public ScriptPanelTest
{
protected:
    void SetUp() override
    {
        ScriptPanelTest::SetUp();
        OpenRecordingDevice();
        // Bits other components set earlier go out again unchanged.
        auto device = holder.Lock();
        for (int endpoint = 0; endpoint < 5; ++endpoint)
            device->SetWireInValue(endpoint, 0x12340000);
    }
};

TEST_F(ButtonsTest, TheProfilesScriptFunctionIsCalledByName)
{
    LoadPanel(R"(<object class="zpPushbutton" name="p"><endpoint>0x00</endpoint><bit>0</bit>
                 <functionname>onPush</functionname></object>)");
    // The script goes in after the panel has loaded, because loading makes the engine. The
    // component holds only the name onPush, so a function defined later is still found.
    ASSERT_NE(window->GetScriptEngine(), nullptr);
    window->GetScriptEngine()->LoadScript("t", "pushes = 0 function onPush(c, e) pushes = pushes + 1 end "
                                               "function count() return pushes end");
    Mouse(FindInPanel("p"), wxEVT_LEFT_DOWN);
    Mouse(FindInPanel("p"), wxEVT_LEFT_UP);
    ScriptValues results;
    window->GetScriptEngine()->RunFunction(results, "count", {});
    ASSERT_EQ(results.size(), 1u);
    // Press and release each call onPush, giving 2. The count starts as the Lua integer 0 and
    // stays one, hence int64_t rather than a float.
    EXPECT_EQ(std::get<int64_t>(results[0]), 2);
    // The script function adds to the button's own write and does not replace it: one send for the
    // press, one for the release.
    EXPECT_EQ(Sends(), 2u);
}

class KeyPanelTest : public ScriptPanelTest
{
protected:
    void SetUp() override
    {
        ScriptPanelTest::SetUp();
        OpenRecordingDevice();
        auto device = holder.Lock();
        for (int endpoint = 0; endpoint < 4; ++endpoint)
            device->SetWireInValue(endpoint, 0x5A5A0000);
    }
    // The first key panel of panel 0, or null when that panel holds none.
    zpCKeyPanel* KeyPanel() const
    {
        const std::vector<zpCKeyPanel*> panels = ComponentsIn<zpCKeyPanel>(Panel(0));
        return panels.empty() ? nullptr : panels[0];
    }
};

TEST_F(KeyPanelTest, TheProfilesScriptFunctionIsCalledByName)
{
    LoadPanel(R"(<object class="zpKeyPanel"><functionname>onKey</functionname></object>)");
    ASSERT_NE(window->GetScriptEngine(), nullptr);
    window->GetScriptEngine()->LoadScript("t", "keys = 0 function onKey(k, e) keys = keys + 1 end "
                                               "function count() return keys end");
    Key(KeyPanel(), wxEVT_KEY_DOWN, 'Q');
    Key(KeyPanel(), wxEVT_KEY_UP, 'Q');
    ScriptValues results;
    window->GetScriptEngine()->RunFunction(results, "count", {});
    ASSERT_EQ(results.size(), 1u);
    // Key down and key up are each a call, so one keystroke counts 2.
    EXPECT_EQ(std::get<int64_t>(results[0]), 2);
}

} // namespace
