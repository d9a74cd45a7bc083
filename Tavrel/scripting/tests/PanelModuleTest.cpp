// The panel module as a profile's scripts use it in a device window: panels and controls found by
// name, every component kind driven through its class, the exact argument errors, events kept
// beyond their call, PreventDefault against each input component's own write, and panels that
// are gone.

#include "ScriptPanelTest.h"

#include "zpCDigitEntry.h"
#include "zpCLuaUIScriptEngine.h"
#include "zpCPanelCombobox.h"
#include "zpCPanelDigitEntry.h"
#include "zpCPanelGauge.h"
#include "zpCPanelHexDisplay.h"
#include "zpCPanelLED.h"
#include "zpCPanelSlider.h"
#include "zpCPanelToggleCheck.h"
#include "zpCPanelTriggerLog.h"
#include "zpCPanelTriggerMessage.h"
#include "zpDigitEntryModel.h"

#include <gmock/gmock.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/tglbtn.h>

#include <functional>

using ::testing::HasSubstr;

namespace
{

// Loads one profile with every component kind and keeps a Lua global for each component, so that a
// test can drive it from a script through Run and Eval and then inspect the real C++ window
// through In and Get.
class PanelModuleTest : public ScriptPanelTest
{
protected:
    void SetUp() override
    {
        ScriptPanelTest::SetUp();
        OpenDeviceOfWidth(32);
        // The load comes before the prologue because each load makes a new engine, and the globals
        // live in that engine. A test that loads the profile again does not have them there.
        ASSERT_TRUE(Load(Fixture("panel-module.xtr"))) << LogText();
        ASSERT_EQ(Run(Prologue()), "");
    }

    // Globals for every component of the fixture, by the names of its elements.
    static std::string Prologue()
    {
        return "P = zpUI:FindPanel('panel1') D = zpUI:FindPanel('panel2')\n"
               "slider = P:FindSlider('slider') combo = P:FindCombobox('combo')\n"
               "check = P:FindToggleCheck('check') toggle = P:FindToggleButton('toggle')\n"
               "entry = P:FindDigitEntry('entry') led = D:FindLED('led') hex = D:FindHexDisplay('hex')\n"
               "gauge = D:FindGauge('gauge') digits = D:FindDigitDisplay('digits') log = D:FindLog('log')\n"
               "message = D:FindMessageLog('message')";
    }

    // Runs the statements (from line 2 of the chunk "test") in the window's engine: "" or the error.
    std::string Run(const std::string& statements, zpCScriptEngine* engine = nullptr)
    {
        try
        {
            // Without an engine argument the window's current one is looked up on each call, so
            // Run follows a reload of the profile.
            engine = engine ? engine : window->GetScriptEngine();
            engine->LoadScript("test", "function __test()\n" + statements + "\nend");
            ScriptValues results;
            engine->RunFunction(results, "__test", {});
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return {};
    }
    // tostring of the expression.
    std::string Eval(const std::string& expression)
    {
        // The value travels as text behind a '=' that substr(1) cuts off again: 42.0 comes back as
        // "=42.0" and is returned as "42.0". Unlike Run, nothing is caught here, so an error in
        // the expression leaves Eval as an exception.
        window->GetScriptEngine()->LoadScript("test", "function __eval() return '=' .. tostring(" +
                                                          expression + ") end");
        ScriptValues results;
        window->GetScriptEngine()->RunFunction(results, "__eval", {});
        return std::get<std::string>(results.at(0)).substr(1);
    }
    wxWindow* In(const char* panel, const char* name) const
    {
        // "inputs" is panel 0, which scripts know as panel1. Any other text means panel 1, the
        // scripts' panel2.
        return FindInPanel(name, std::string(panel) == "inputs" ? 0 : 1);
    }
    template <class Component> Component* Get(const char* panel, const char* name) const
    {
        // Null when the element is of another class than the one asked for.
        return dynamic_cast<Component*>(In(panel, name));
    }
};

// --- Finding ------------------------------------------------------------------------------------

TEST_F(PanelModuleTest, PanelsAndControlsAreFoundByNameAndTypedFindsCheckTheKind)
{
    EXPECT_EQ(Eval("swig_type(P)"), "zpCPanel *");
    EXPECT_EQ(Eval("zpUI:FindPanel('nope')"), "nil");
    EXPECT_EQ(Eval("swig_type(P:GetDevice())"), "zpCTavrel *");
    EXPECT_EQ(Eval("swig_type(P:FindControl('slider'))"), "wxControl *") << "FindControl gives a Control";
    EXPECT_EQ(Eval("swig_type(P:FindControl('caption'))"), "wxControl *");
    // The directory ends with a path separator, so a script can append a file name directly.
    EXPECT_EQ(Eval("zpUI:GetProfileDirectory()"), wxFileName(Fixture("panel-module.xtr")).GetPathWithSep());

    struct Case
    {
        const char* find;
        const char* name;
        const char* type; // of a control of the kind; every other name gives nil
    };
    const Case cases[] = {
        {"D:FindDigitDisplay", "digits", "zpCPanelDigitDisplay *"},
        {"D:FindLED", "led", "zpCPanelLED *"},
        {"D:FindHexDisplay", "hex", "zpCPanelHexDisplay *"},
        {"D:FindGauge", "gauge", "zpCPanelGauge *"},
        {"P:FindSlider", "slider", "zpCPanelSlider *"},
        {"P:FindCombobox", "combo", "zpCPanelCombobox *"},
        {"P:FindDigitEntry", "entry", "zpCPanelDigitEntry *"},
        {"P:FindToggleButton", "toggle", "zpCPanelToggleButton *"},
        {"P:FindToggleCheck", "check", "zpCPanelToggleCheck *"},
        {"D:FindLog", "log", "zpCPanelTriggerLog *"},
        {"D:FindMessageLog", "message", "zpCPanelTriggerMessage *"},
    };
    for (const Case& c : cases)
    {
        // Each row becomes one expression, such as swig_type(D:FindLED('led')), whose text must be
        // the pointer type of that very class and not the general 'wxControl *'.
        EXPECT_EQ(Eval(std::string("swig_type(") + c.find + "('" + c.name + "'))"), c.type) << c.find;
        // The other panel's components of another kind, and one of the same panel.
        const char* other = c.find[0] == 'D' ? "led" : "push";
        // The row for FindLED looks up 'led' itself, where the find would rightly succeed, so it
        // is left out here. The script at the end of the test covers it with FindLED('gauge').
        if (std::string(c.name) != other)
        {
            EXPECT_EQ(Eval(std::string(c.find) + "('" + other + "')"), "nil") << c.find;
        }
    }
    // A control of another kind gives nil. An unknown name, or an element that is no wxControl,
    // raises an error instead, as the script below checks.
    EXPECT_EQ(Eval("D:FindDigitDisplay('gauge')"), "nil");
    EXPECT_EQ(Eval("P:FindDigitEntry('slider')"), "nil");

    // The operation's own failures are Lua errors that pcall catches; the state stays usable.
    EXPECT_EQ(Run("local ok, e = pcall(P.FindControl, P, 'nope')\n"
                  "assert(not ok and e == 'Panel element \"nope\" not found.', e)\n"
                  "ok, e = pcall(P.FindLED, P, 'panel')\n"
                  "assert(not ok and e == 'Panel element \"panel\" cannot be cast to wxControl.', e)\n"
                  "assert(D:FindLED('gauge') == nil and D:FindLED('led') ~= nil)"),
              "");
}

// --- Driving the components ---------------------------------------------------------------------

TEST_F(PanelModuleTest, EveryComponentKindIsDrivenThroughItsClass)
{
    // Taken before the first case, so that the comparison after the loop covers the changes of all
    // cases together.
    const size_t sendsBefore = Sends();
    struct Case
    {
        const char* what;
        const char* statements; // their asserts check what the class reads back
        std::function<void()> check;
    };
    // The cases run in this order on the same components and leave their changes behind: "Combobox
    // cleared", for instance, empties the list the case before it has edited.
    const Case cases[] = {
        {"LED",
         "led:SetColor(ZephlonUI.Color(200, 100, 7)) led:SetLEDState(true) "
         "led:SetAlignment(ZephlonUI.LED.AlignTop)\n"
         "assert(led:GetLEDState() == true) led:SetLabel('On')",
         [&]
         {
             auto* lamp = Get<zpCPanelLED>("displays", "led");
             EXPECT_EQ(lamp->GetOnColor(), wxColour(200, 100, 7));
             // Setting one colour also sets the off colour, a third of each channel rounded down:
             // 200 gives 66, 100 gives 33 and 7 gives 2.
             EXPECT_EQ(lamp->GetOffColor(), wxColour(66, 33, 2, 255));
             EXPECT_TRUE(lamp->GetLEDState());
             EXPECT_EQ(lamp->GetAlignment(), zpCPanelLED::AlignTop);
             EXPECT_EQ(lamp->GetLabel(), "On");
         }},
        {"HexDisplay",
         "hex:SetValue(0x1F) assert(math.type(hex:GetValue()) == 'float' and hex:GetValue() == 15)\n"
         "hex:SetColor(ZephlonUI.Blue)",
         [&]
         {
             // 0x1F is 31 and needs five bits. The display reads back 15, the most that four bits
             // can hold.
             EXPECT_EQ(Get<zpCPanelHexDisplay>("displays", "hex")->GetValue(), 15u);
             EXPECT_EQ(Get<zpCPanelHexDisplay>("displays", "hex")->GetColor(), *wxBLUE);
         }},
        {"Gauge",
         "gauge:SetRange(1000) gauge:SetValue(500) assert(gauge:GetRange() == 1000 and gauge:GetValue() == "
         "500)",
         [&]
         {
             auto* bar = Get<zpCPanelGauge>("displays", "gauge");
             EXPECT_EQ(bar->GetValue(), 500);
             EXPECT_EQ(bar->GetRange(), 1000);
         }},
        {"Slider",
         "slider:SetRange(-10, 10) slider:SetValue(5)\n"
         "assert(slider:GetMin() == -10 and slider:GetMax() == 10 and slider:GetValue() == 5)",
         [&]
         {
             auto* s = Get<zpCPanelSlider>("inputs", "slider");
             EXPECT_EQ(s->GetValue(), 5);
             // 0xF is the smallest run of ones that holds the new maximum of 10. The fixture's
             // maximum of 100 would need 0x7F.
             EXPECT_EQ(s->GetFieldMask(), 0xFu) << "the component's own range";
         }},
        {"Combobox",
         "combo:AddItem('three', 3) assert(combo:GetCount() == 3 and combo:GetString(2) == 'three')\n"
         "assert(combo:GetValue(2) == 3 and combo:GetString(9) == '' and combo:GetValue(9) == 0)\n"
         "combo:SetSelection(2) assert(combo:GetSelection() == 2) combo:Delete(3) assert(combo:GetCount() == "
         "3)\n"
         "combo:SetSelection(7) assert(combo:GetSelection() == 2) combo:Delete(0)",
         [&]
         {
             auto* box = Get<zpCPanelCombobox>("inputs", "combo");
             // The fixture's two items and 'three' make three, at indexes 0 to 2. Delete(3) and
             // SetSelection(7) lie past the end and change nothing, while GetString(9) and
             // GetValue(9) give '' and 0. Delete(0) then moves 'three' from index 2 to index 1.
             ASSERT_EQ(box->GetCount(), 2u);
             EXPECT_EQ(box->GetString(1), "three");
             EXPECT_EQ(box->GetValue(1u), 3);
         }},
        {"Combobox cleared", "combo:Clear() assert(combo:GetCount() == 0 and combo:GetSelection() == -1)",
         [&]
         { EXPECT_EQ(Get<zpCPanelCombobox>("inputs", "combo")->GetMask(), 1u) << "narrowed to one bit"; }},
        {"ToggleCheck and ToggleButton",
         "check:SetValue(true) assert(check:GetValue() == true and toggle:GetValue() == false)",
         [&] { EXPECT_TRUE(Get<zpCPanelToggleCheck>("inputs", "check")->GetValue()); }},
        {"DigitEntry",
         "entry:SetUpperLimit(10) entry:SetDecimalPointLocation(2) entry:SetFloatValue(1.25)\n"
         "assert(entry:GetValue() == 125 and entry:GetFloatValue() == 1.25 and entry:GetFloatUpperLimit() == "
         "10)\n"
         "assert(entry:GetUpperLimit() == 1000 and entry:GetDecimalPointLocation() == 2)\n"
         "assert(entry:SetValue(2000) == false and entry:GetValue() == 125)\n"
         "local ok, e = pcall(entry.SetRadix, entry, 16)\n"
         "assert(not ok and e == 'Failed to set the radix when the decimal point location is greater than "
         "zero.', e)\n"
         "entry:SetDecimalPointLocation(0) entry:SetRadix(16) assert(entry:GetRadix() == 16)\n"
         "entry:SetPrescaleFactor(1.5)",
         [&]
         {
             // Moving the decimal point rescales the entry: the limit 10 is stored as 1000 at
             // location 2, and 1.25 as 125. 2000 exceeds 1000, so SetValue returns false and 125
             // stays. Radix 16 is refused while the location is above zero, which is why the
             // script goes back to location 0 before setting it.
             auto* e = Get<zpCPanelDigitEntry>("inputs", "entry");
             EXPECT_EQ(e->GetRadix(), 16);
             EXPECT_EQ(e->GetPrescaleFactor(), 1.5);
         }},
        {"DigitDisplay",
         "digits:SetUpperLimit(2^60) digits:SetLowerLimit(5) assert(digits:SetValue(7))\n"
         "assert(digits:GetLowerLimit() == 5 and digits:GetValue() == 7)",
         [&]
         {
             // Fetched through the base class zpCDigitEntry, whose SetValue and GetValue work on
             // 64-bit integers and so can hold a value that a script's float cannot.
             auto* display = Get<zpCDigitEntry>("displays", "digits");
             EXPECT_EQ(display->GetValue(), 7);
             // Beyond 2^53 the float a script gets loses the lowest bits.
             ASSERT_TRUE(display->SetValue((int64_t{1} << 53) + 1));
             // 2^53 + 1 has no double of its own and rounds to 2^53, so the script sees the two as
             // equal. The upper limit of 2^60 set by the script leaves room for the value.
             EXPECT_EQ(Eval("digits:GetValue() == 2^53"), "true");
         }},
        {"TriggerLog", "log:AddMessage('script', 'hello')",
         [&]
         {
             auto* list = Get<zpCPanelTriggerLog>("displays", "log");
             ASSERT_EQ(list->GetItemCount(), 1);
             // The script's two arguments land in columns 1 and 2.
             EXPECT_EQ(list->GetItemText(0, 1), "script");
             EXPECT_EQ(list->GetItemText(0, 2), "hello");
         }},
        {"MessageLog", "message:AddMessage('timed', 1.5, ZephlonUI.Red, ZephlonUI.White)",
         [&]
         {
             auto* text = Get<zpCPanelTriggerMessage>("displays", "message");
             EXPECT_EQ(text->GetLabel(), "timed");
             // The first colour argument is the background and the second the text colour.
             EXPECT_EQ(text->GetBackgroundColour(), *wxRED);
             EXPECT_EQ(text->GetForegroundColour(), *wxWHITE);
             ASSERT_TRUE(text->GetTimer()->IsRunning());
             // The script gives seconds and the timer counts milliseconds: 1.5 becomes 1500.
             EXPECT_EQ(text->GetTimer()->GetInterval(), 1500);
         }},
        {"Control",
         "local c = P:FindControl('caption') c:SetLabel(12) c:Move('10', 20) c:SetSize(80, 30)\n"
         "assert(c:SetBackgroundColor(ZephlonUI.Color(1, 2, 3)) == true) "
         "c:SetForegroundColor(ZephlonUI.Green)\n"
         "c:SetToolTip('tip') check:Move(10.9, -3.9) check:SetLabel(1.5)",
         [&]
         {
             wxWindow* caption = In("inputs", "caption");
             // Arguments are converted as Lua does between numbers and strings: the number 12
             // becomes the label "12", and the string '10' the coordinate 10.
             EXPECT_EQ(caption->GetLabel(), "12");
             EXPECT_EQ(caption->GetPosition(), wxPoint(10, 20));
             EXPECT_EQ(caption->GetSize(), wxSize(80, 30));
             EXPECT_EQ(caption->GetBackgroundColour(), wxColour(1, 2, 3));
             EXPECT_EQ(caption->GetForegroundColour(), *wxGREEN);
             EXPECT_EQ(caption->GetToolTipText(), "tip");
             // Fractions are cut towards zero: 10.9 gives 10 and -3.9 gives -3, where rounding
             // down would give -4.
             EXPECT_EQ(In("inputs", "check")->GetPosition(), wxPoint(10, -3));
             EXPECT_EQ(In("inputs", "check")->GetLabel(), "1.5");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A failing script ends the whole test, since later cases build on the state that earlier
        // ones leave.
        ASSERT_EQ(Run(c.statements), "");
        c.check();
    }
    EXPECT_EQ(Sends(), sendsBefore) << "a script's change is not a user's: nothing is written";

    // The device of a panel is the device module's object, on the same device.
    ASSERT_EQ(Run("local d = P:GetDevice() d:SetWireInValue(5, 0xAB, 0xFF) d:UpdateWireIns()"), "");
    // The one new send is the script's own UpdateWireIns, which shows that the earlier cases sent
    // nothing because they asked for nothing, not because sends went unseen.
    ASSERT_EQ(Sends(), sendsBefore + 1);
    // The script wrote with the mask 0xFF, so only the low byte of the endpoint is compared.
    EXPECT_EQ(LastSent(5) & 0xFF, 0xABu);
}

// --- Argument errors ----------------------------------------------------------------------------

TEST_F(PanelModuleTest, ArgumentErrorsGiveTheRuntimesExactTexts)
{
    const std::string at = "[string \"test\"]:2: ";
    struct Case
    {
        const char* statement;
        std::string error;
    };
    // The object before the colon counts as argument 1, so FindPanel(1, 2) reports 3 arguments. An
    // object of a wrong class is reported under the wrapper's name, such as LED_SetLEDState. A
    // wrong count, nil or a plain Lua value is reported under the C++ name, such as
    // zpCPanelLED::SetLEDState. Not-a-number gets the same text as a negative index.
    const Case cases[] = {
        {"zpUI:FindPanel(1, 2)", "Error in zpCDeviceWindow::FindPanel expected 2..2 args, got 3"},
        {"P:FindLED(nil)", "Error in zpCPanel::FindLED (arg 2), expected 'std::string const &' got 'nil'"},
        {"P.FindControl(zpUI, 'x')",
         "Error in Panel_FindControl (arg 1), expected 'zpCPanel *' got 'zpCDeviceWindow *'"},
        {"P:FindControl('check').SetLabel(P, 'x')",
         "Error in Control_SetLabel (arg 1), expected 'wxControl *' got 'zpCPanel *'"},
        {"led.SetLEDState(P:FindControl('slider'), true)",
         "Error in LED_SetLEDState (arg 1), expected 'zpCPanelLED *' got 'wxControl *'"},
        {"led:SetLEDState(1)", "Error in zpCPanelLED::SetLEDState (arg 2), expected 'bool' got 'number'"},
        {"led.SetLEDState(nil, true)",
         "Error in zpCPanelLED::SetLEDState (arg 1), expected 'zpCPanelLED *' got 'nil'"},
        {"led:GetLEDState(1)", "Error in zpCPanelLED::GetLEDState expected 1..1 args, got 2"},
        {"led.GetLEDState('x')",
         "Error in zpCPanelLED::GetLEDState (arg 1), expected 'zpCPanelLED const *' got 'string'"},
        {"hex:SetColor(nil)", "Error in zpCPanelHexDisplay::SetColor (arg 2), expected 'wxColour' got 'nil'"},
        {"hex:SetColor(P)", "Error in HexDisplay_SetColor (arg 2), expected 'wxColour *' got 'zpCPanel *'"},
        {"gauge:SetRange('x')", "Error in zpCPanelGauge::SetRange (arg 2), expected 'int' got 'string'"},
        {"slider:SetRange(1)", "Error in zpCPanelSlider::SetRange expected 3..3 args, got 2"},
        {"combo:Delete(-1)", "number must not be negative"},
        {"combo:GetString(0/0)", "number must not be negative"},
        {"entry:SetValue({})", "Error in zpCDigitEntry::SetValue (arg 2), expected 'long long' got 'table'"},
        {"entry.SetPrescaleFactor(digits, 1)",
         "Error in DigitEntry_SetPrescaleFactor (arg 1), expected 'zpCPanelDigitEntry *' got "
         "'zpCPanelDigitDisplay *'"},
        {"digits.GetRadix(led)",
         "Error in DigitEntryBase_GetRadix (arg 1), expected 'zpCDigitEntry *' got 'zpCPanelLED *'"},
        {"check:SetValue('yes')",
         "Error in zpCPanelToggleCheck::SetValue (arg 2), expected 'bool' got 'string'"},
        {"toggle:GetValue(1)", "Error in zpCPanelToggleButton::GetValue expected 1..1 args, got 2"},
        {"log:AddMessage('only')",
         "Error in zpCPanelTriggerLog::AddMessageFromScript expected 3..3 args, got 2"},
        {"message:AddMessage('a', 1, ZephlonUI.Red, ZephlonUI.Red, 5)",
         "Wrong arguments for overloaded function 'MessageLog_AddMessage'\n"
         "  Possible C/C++ prototypes are:\n"
         "    zpCPanelTriggerMessage::AddMessageFromScript(wxString const &,float)\n"
         "    zpCPanelTriggerMessage::AddMessageFromScript(wxString const &)\n"
         "    zpCPanelTriggerMessage::AddMessageFromScript(wxString const &,float,wxColour)\n"
         "    zpCPanelTriggerMessage::AddMessageFromScript(wxString const &,float,wxColour,wxColour)\n"},
        {"message:AddMessage('a', 1, nil)",
         "Wrong arguments for overloaded function 'MessageLog_AddMessage'\n"},
        {"message:AddMessage('a', 'x')", "Wrong arguments for overloaded function 'MessageLog_AddMessage'\n"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Run(c.statement), HasSubstr(at + c.error)) << c.statement;
    // Nothing was changed by the refused calls, and the engine goes on.
    EXPECT_FALSE(Get<zpCPanelLED>("displays", "led")->GetLEDState());
    EXPECT_EQ(Get<zpCPanelCombobox>("inputs", "combo")->GetCount(), 2u);
    // SetRange was refused twice in the table, once on the gauge and once on the slider, and the
    // slider still has the fixture's maximum.
    EXPECT_EQ(Eval("slider:GetMax()"), "100.0");
}

// --- Numbers ------------------------------------------------------------------------------------

TEST_F(PanelModuleTest, NumbersPastAParametersRangeReachNoOtherItemOrValue)
{
    // A known value inside the limits, so that a refused number shows as 42 still being there.
    ASSERT_EQ(Run("assert(entry:SetValue(42))"), "");
    // Chosen for what a careless narrowing would make of them: cut to 32 bits, 2^32 is 0 and 2^32
    // + 1 is 1, both indexes of real items. Doubles just above 2^64 are 4096 apart, so 2^64 + 4096
    // is the next one after 2^64, while 2^64 + 3 rounds back to 2^64 itself.
    const char* const numbers[] = {"math.huge", "-math.huge", "1e300", "2^64", "2^64 + 4096",
                                   "2^64 + 3", "2^32",      "2^32 + 1", "-2^32"};
    for (const char* n : numbers)
    {
        SCOPED_TRACE(n);
        const std::string v = std::string("(") + n + ")";
        EXPECT_EQ(Eval("entry:SetValue" + v), "false");
        EXPECT_EQ(Eval("entry:GetValue()"), "42.0");
        // select(2, ...) takes what follows pcall's success flag: the item's text or the error
        // message. A negative number raises the error, and a number past the end gives the empty
        // string, so the first character of the literal decides what to expect.
        EXPECT_EQ(Eval("select(2, pcall(combo.GetString, combo, " + std::string(n) + "))"),
                  n[0] == '-' ? "number must not be negative" : "");
        // The negative numbers raise an error here, which pcall swallows. What matters is the item
        // count, checked after the loop.
        ASSERT_EQ(Run("pcall(combo.Delete, combo, " + std::string(n) + ")"), "");
        // Item 1 is selected afresh for each number, so the check below sees only what that number
        // did.
        ASSERT_EQ(Run("combo:SetSelection(1) combo:SetSelection" + v), "");
        EXPECT_EQ(Eval("combo:GetSelection()"), "1.0");
    }
    EXPECT_EQ(Get<zpCPanelCombobox>("inputs", "combo")->GetCount(), 2u) << "no item was deleted";
    // Not-a-number has no integer to compare with the limits, so it is an argument error and not a
    // plain false like the numbers above.
    EXPECT_THAT(Run("entry:SetValue(0/0)"),
                HasSubstr("Error in zpCDigitEntry::SetValue (arg 2), expected 'long long' got 'number'"));
    EXPECT_THAT(Run("combo:Delete(0/0)"), HasSubstr("number must not be negative"));
    EXPECT_EQ(Eval("entry:GetValue()"), "42.0");
}

TEST_F(PanelModuleTest, DecimalsFromAScriptScaleToTheDigitsTheyWereWrittenWith)
{
    struct Case
    {
        const char* statements;
        const char* value;
    };
    // 0.57 * 100 is 56.99999999999999 in doubles, 0.29 * 100 falls just short of 29 and 4.35 * 100
    // just short of 435, so cutting the plain product would lose one. Digits beyond the location
    // are still cut and not rounded: 0.567 gives 56. In the last row the value 900 is pulled down
    // to the new limit, which is how the limit's scaling becomes visible.
    const Case cases[] = {
        {"entry:SetDecimalPointLocation(2) entry:SetFloatValue(0.57)", "57.0"},
        {"entry:SetDecimalPointLocation(2) entry:SetFloatValue(0.29)", "29.0"},
        {"entry:SetDecimalPointLocation(2) entry:SetFloatValue(0.567)", "56.0"},
        {"entry:SetDecimalPointLocation(3) entry:SetFloatValue(0.570) entry:SetDecimalPointLocation(2)", "57.0"},
        {"entry:SetDecimalPointLocation(2) entry:SetValue(900) entry:SetFloatUpperLimit(4.35)", "435.0"},
    };
    for (const Case& c : cases)
    {
        // Every case starts again from location 0, limits 0 to 100 and value 0. The location is
        // reset first because changing it rescales the limits. At location 2 the limit of 100
        // becomes 10000, which leaves room for the values tried.
        ASSERT_EQ(Run(std::string("entry:SetDecimalPointLocation(0) entry:SetLowerLimit(0) "
                                  "entry:SetUpperLimit(100) entry:SetValue(0) ") +
                      c.statements),
                  "")
            << c.statements;
        EXPECT_EQ(Eval("entry:GetValue()"), c.value) << c.statements;
    }
}

// A location whose ten to the n leaves the signed 64-bit range is refused, as a negative one is:
// taken as 2^31 - 1, every repaint of the entry took gigabytes and seconds.
TEST_F(PanelModuleTest, ADecimalPointLocationFarOutIsRefusedAndTheEntryKeepsItsState)
{
    // At location 2 the value 5 is stored as 500 and the limit 9 as 900. These are the numbers
    // that must survive each refusal below.
    ASSERT_EQ(Run("entry:SetDecimalPointLocation(0) entry:SetLowerLimit(0) entry:SetUpperLimit(9) "
                  "entry:SetValue(5) entry:SetDecimalPointLocation(2)"),
              "");
    // 19 is the first location too far, since 10^19 exceeds the signed 64-bit maximum of about
    // 9.22 * 10^18. The others check that huge and infinite numbers end in the same refusal and do
    // not wrap round to a small location.
    for (const char* location : {"math.huge", "2^31", "2^31 - 1", "1e300", "19"})
    {
        SCOPED_TRACE(location);
        EXPECT_THAT(Run(std::string("entry:SetDecimalPointLocation(") + location + ")"),
                    HasSubstr("Decimal point location must be less or equal to 18."));
        EXPECT_EQ(Eval("entry:GetDecimalPointLocation()"), "2.0");
        EXPECT_EQ(Eval("entry:GetValue()"), "500.0");
        EXPECT_EQ(Eval("entry:GetUpperLimit()"), "900.0");
    }
    // The furthest location that stays in range: 9 becomes 9 * 10^18.
    ASSERT_EQ(Run("entry:SetDecimalPointLocation(18)"), "");
    // The limit of 9 is what lets location 18 succeed: 9 * 10^18 still fits, where a limit of 10
    // would not. 9e18 is exact as a double, so the comparison in Lua is exact too.
    EXPECT_EQ(Eval("entry:GetUpperLimit() == 9e18"), "true");
}

// --- Events and PreventDefault ------------------------------------------------------------------

TEST_F(PanelModuleTest, AnEventKeptAfterItsCallIsRefusedAndItsComponentStaysUsable)
{
    auto* push = In("inputs", "push");
    Mouse(push, wxEVT_LEFT_DOWN);
    // The fixture's callback adds a line to calls and keeps its two arguments in keptComponent and
    // keptEvent. After the press alone there is exactly one line.
    ASSERT_EQ(Eval("table.concat(calls, '|')"), "zpCPanelPushbutton * zpCCallbackEvent *");
    // The component lives as long as its panel, so the kept one goes on answering and follows the
    // button's state. Only the event ends with its call.
    EXPECT_EQ(Eval("keptComponent:IsPressed()"), "true");
    Mouse(push, wxEVT_LEFT_UP);
    EXPECT_EQ(Eval("keptComponent:IsPressed()"), "false");

    for (const char* use : {"keptEvent:PreventDefault()", "keptEvent:GetDevice()"})
        EXPECT_THAT(Run(use), HasSubstr("(arg 1), the 'zpCCallbackEvent *' object no longer exists")) << use;
    // The key panel's own event class, inherited methods included.
    Key(In("inputs", "keys"), wxEVT_KEY_DOWN, 'A');
    // Only the last line is read, as the button's calls are still in the list. 65.0 is the code of
    // 'A', given to the script as a float.
    EXPECT_EQ(Eval("calls[#calls]"), "zpCKeyPanel * zpCKeyCallbackEvent * true 65.0");
    EXPECT_THAT(Run("keptEvent:GetKeyCode()"),
                HasSubstr("Error in zpCKeyCallbackEvent::GetKeyCode (arg 1), the "
                          "'zpCKeyCallbackEvent *' object no longer exists"));
    // The kept component was replaced by the key panel's and is still a valid object, while the
    // event from the same call is refused.
    EXPECT_EQ(Eval("swig_type(keptComponent)"), "zpCKeyPanel *");
}

TEST_F(PanelModuleTest, PreventDefaultStopsEachInputComponentsOwnWrite)
{
    struct Case
    {
        const char* name;
        // Imitates the user's action on the component, which must lead to one callback and, unless
        // prevented, one write.
        std::function<void(wxWindow*)> act;
    };
    const Case cases[] = {
        {"push", [](wxWindow* w) { Mouse(w, wxEVT_LEFT_DOWN); }},
        {"toggle", [](wxWindow* w) { Command(w, wxEVT_TOGGLEBUTTON, 1); }},
        {"check", [](wxWindow* w) { Command(w, wxEVT_CHECKBOX, 1); }},
        {"trigger", [](wxWindow* w) { Mouse(w, wxEVT_LEFT_DOWN); }},
        {"slider",
         [](wxWindow* w)
         {
             // The position is set before the event is sent, so that the slider already stands at
             // 40 when its handler runs.
             static_cast<zpCPanelSlider*>(w)->SetValue(40);
             Scroll(w, wxEVT_SCROLL_CHANGED, 40);
         }},
        {"combo",
         [](wxWindow* w)
         {
             // As with the slider, the selection is in place before the event that reports it.
             static_cast<zpCPanelCombobox*>(w)->SetSelection(1);
             Command(w, wxEVT_COMBOBOX, 1);
         }},
        {"entry",
         [](wxWindow* w)
         {
             wxKeyEvent key(wxEVT_CHAR);
             key.m_keyCode = zpDigitEntryModel::KeyUp;
             Send(w, key);
             // Handles what the key press left in the event queue, so that the callback and the
             // write have happened before they are counted.
             wxTheApp->ProcessPendingEvents();
         }},
        {"keys", [](wxWindow* w) { Key(w, wxEVT_KEY_DOWN, 'A'); }},
    };
    // The second round shows that each action does write when nothing prevents it. Without it, the
    // zero writes of the first round could also come from an action that never reached its
    // component.
    for (const bool prevent : {true, false})
    {
        ASSERT_EQ(Run(prevent ? "prevent = true" : "prevent = false"), "");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (prevent ? " prevented" : " not prevented"));
            ASSERT_EQ(Run("calls = {}"), "");
            // Wire-in sends and trigger-ins are added up, so one check serves components of either
            // kind of write.
            const size_t writes = Sends() + trace->triggerIns.size();
            c.act(In("inputs", c.name));
            EXPECT_EQ(Eval("#calls"), "1") << "the callback ran";
            // The callback runs in both rounds, and only the write depends on PreventDefault: none
            // when prevented, exactly one otherwise.
            EXPECT_EQ(Sends() + trace->triggerIns.size(), writes + (prevent ? 0 : 1));
        }
    }
}

// --- Objects that are gone ----------------------------------------------------------------------

TEST_F(PanelModuleTest, PanelsAndControlsOfAnUnloadedProfileAreRefused)
{
    // An engine of the test's own, which outlives the window's profile.
    zpCTavrel* device = holder.Lock().get();
    zpCLuaUIScriptEngine engine(device, Host());
    // The prologue's globals belong to the window's engine, so this one makes its own. c and s are
    // the same slider, once as a plain control and once as its own class, and each must be refused
    // under its own type.
    ASSERT_EQ(Run("p = zpUI:FindPanel('panel1') c = p:FindControl('slider') s = p:FindSlider('slider')\n"
                  "assert(s:GetMax() == 100)",
                  &engine),
              "");
    window->UnloadProfile();
    // Unloading only schedules the destruction of the panels. Until idle processing has run they
    // still exist, and the refusals below could not be expected.
    wxTheApp->ProcessIdle(); // the panels' delayed destruction

    const std::pair<const char*, const char*> uses[] = {
        {"p:FindControl('slider')",
         "Error in zpCPanel::FindControl (arg 1), the 'zpCPanel *' object no longer exists"},
        {"c:SetLabel('x')",
         "Error in wxControl::SetLabel (arg 1), the 'wxControl *' object no longer exists"},
        {"s:GetValue()",
         "Error in zpCPanelSlider::GetValue (arg 1), the 'zpCPanelSlider *' object no longer exists"},
    };
    for (const auto& [use, error] : uses)
        EXPECT_THAT(Run(use, &engine), HasSubstr(error)) << use;
    // With no profile, finding a panel gives nil and the directory is the empty string. Neither is
    // an error, because zpUI itself still exists.
    EXPECT_EQ(
        Run("assert(zpUI:FindPanel('panel1') == nil) assert(zpUI:GetProfileDirectory() == '')", &engine), "");

    // The same names in the profile loaded again are new objects; the old ones stay refused.
    ASSERT_TRUE(Load(Fixture("panel-module.xtr"))) << LogText();
    EXPECT_EQ(Run("assert(zpUI:FindPanel('panel1'):FindSlider('slider'):GetMax() == 100)", &engine), "");
    // The refusal goes by the object and not by its name: s stays dead although a slider of that
    // name exists again.
    EXPECT_THAT(Run("s:GetValue()", &engine), HasSubstr("object no longer exists"));
}

} // namespace
