// The panel module's value types, variables, constants and prelude, as scripts see them.

#include "UIEngineFixture.h"

#include "zpBuffer.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{

struct ColourCase
{
    // Lua expression that is pasted into the test's script and must give one colour.
    const char* construction;
    const char* channels; // "r,g,b,a" or "unset"
};

class ColourConstruction : public UIEngineTest, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(ColourConstruction, GivesTheChannels)
{
    const std::string c = GetParam().construction;
    // An unset colour is recognised by being equal to a colour made without arguments and is
    // reported as "unset", so that its channels are not taken for real values. The channels arrive
    // as floats, which %d accepts as long as they are whole.
    EXPECT_EQ(Text("(function(c) if not c:Red() or c == ZephlonUI.Color() then return 'unset' end "
                   "return string.format('%d,%d,%d,%d', c:Red(), c:Green(), c:Blue(), c:Alpha()) end)(" +
                   c + ")"),
              GetParam().channels);
}

// A single number holds red in its lowest byte, so 0xFF0000 is blue, while '#102030' is read with
// red first and gives 16,32,48. A numeric text such as '0x0000FF' counts as a number, not as a
// colour name. Fractions are cut off (1.9 gives 1), channels keep their low byte (300 - 256 = 44),
// and alpha is 255 unless given.
INSTANTIATE_TEST_SUITE_P(Forms, ColourConstruction,
                         ::testing::Values(ColourCase{"ZephlonUI.Color(255)", "255,0,0,255"},
                                           ColourCase{"ZephlonUI.Color(0xFF0000)", "0,0,255,255"},
                                           ColourCase{"ZephlonUI.Color('0x0000FF')", "255,0,0,255"},
                                           ColourCase{"ZephlonUI.Color(1.9)", "1,0,0,255"},
                                           ColourCase{"ZephlonUI.Color(300, 0, 0)", "44,0,0,255"},
                                           ColourCase{"ZephlonUI.Color(1, 2, 3, 4)", "1,2,3,4"},
                                           ColourCase{"ZephlonUI.Color('#102030')", "16,32,48,255"},
                                           ColourCase{"ZephlonUI.Color('no such colour')", "unset"},
                                           ColourCase{"ZephlonUI.Color()", "unset"}));

// Constructors are called through the class table's call, a function of the runtime: their
// argument errors carry no script position, as those of the device module's classes.
TEST_F(UIEngineTest, ColourArgumentErrors)
{
    // Too large a channel wraps, as 300 does above, but a negative one is refused.
    EXPECT_THAT(Error("ZephlonUI.Color(-1, 0, 0)"), HasSubstr("(number must not be negative)"));
    // Two arguments fit no constructor, so the error lists the possible forms; only the beginning
    // of that list is compared.
    EXPECT_THAT(Error("ZephlonUI.Color(1, 2)"),
                HasSubstr("(Wrong arguments for overloaded function 'new_Color'\n  Possible C/C++ prototypes "
                          "are:\n    wxColour::wxColour()\n    wxColour::wxColour(unsigned long)\n"));
    // The dot instead of the colon lets the test choose the object argument itself. Nil is refused
    // with the C++ method name and the const type.
    EXPECT_THAT(Error("ZephlonUI.Red.Red(nil)"),
                HasSubstr("Error in wxColour::Red (arg 1), expected 'wxColour const *' got 'nil'"));
    // An object of another class gives a different text from nil: it names the wrapper function
    // Color_Red and the type without const. Scripts may see either, so both are pinned.
    EXPECT_THAT(Error("ZephlonUI.Red.Red(ZephlonUI.wxString('x'))"),
                HasSubstr("Error in Color_Red (arg 1), expected 'wxColour *' got 'wxString *'"));
    // The metamethod is called directly, because Lua's own == does not call it when one side is
    // nil.
    EXPECT_THAT(Error("ZephlonUI.Red.__eq(ZephlonUI.Red, nil)"),
                HasSubstr("Error in wxColour::operator == (arg 2), expected 'wxColour const &' got 'nil'"));
    // The colon already passes the colour as the first argument, so the extra 1 makes two.
    EXPECT_THAT(Error("ZephlonUI.Red:Red(1)"), HasSubstr("Error in wxColour::Red expected 1..1 args, got 2"));
}

TEST_F(UIEngineTest, ColoursCompareByValue)
{
    EXPECT_TRUE(Bool("ZephlonUI.Color(255, 0, 0) == ZephlonUI.Red"));
    // Alpha takes part in the comparison: the same red at 128 is not the stock red at 255.
    EXPECT_FALSE(Bool("ZephlonUI.Color(255, 0, 0, 128) == ZephlonUI.Red"));
    EXPECT_TRUE(Bool("ZephlonUI.Color() == ZephlonUI.Color()"));
    // An unset colour equals another unset one but not black, so unset is a state of its own and
    // not the channels 0,0,0.
    EXPECT_FALSE(Bool("ZephlonUI.Color() == ZephlonUI.Black"));
    // Lua answers false for operands of different basic types without calling __eq, so this raises
    // no error.
    EXPECT_FALSE(Bool("ZephlonUI.Red == 1"));
    // Two reads of a stock colour: two objects of the one colour the toolkit keeps.
    EXPECT_TRUE(Bool(
        "rawequal(ZephlonUI.Red, ZephlonUI.Red) == false and swig_equals(ZephlonUI.Red, ZephlonUI.Red)"));
}

struct VariableCase
{
    // Lua expression, evaluated once in a fresh engine for each case.
    const char* expression;
    const char* value; // tostring of the value
};

class ModuleValues : public UIEngineTest, public ::testing::WithParamInterface<VariableCase>
{
};

TEST_P(ModuleValues, ReadAsSpecified)
{
    // The conversion to text is done by Lua, so the expected value also pins the number's kind:
    // "65.0" is a float and "2" an integer.
    EXPECT_EQ(Text("tostring(" + std::string(GetParam().expression) + ")"), GetParam().value);
}

// Module variables such as the key codes read as floats, while constants such as YES are integers;
// math.type checks one of each. YES_NO is the toolkit's yes and no flags together, 2 + 8 = 10. An
// unknown name reads as nil and raises no error. The last case counts results: swig_equals on
// plain numbers returns nothing at all, not false.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleValues,
    ::testing::Values(
        VariableCase{"ZephlonUI.KEY_A", "65.0"}, VariableCase{"math.type(ZephlonUI.KEY_A)", "float"},
        VariableCase{"ZephlonUI.KEY_Z", "90.0"}, VariableCase{"ZephlonUI.KEY_0", "48.0"},
        VariableCase{"ZephlonUI.KEY_9", "57.0"}, VariableCase{"ZephlonUI.KEY_F1", "340.0"},
        VariableCase{"ZephlonUI.KEY_F12", "351.0"}, VariableCase{"ZephlonUI.KEY_F24", "363.0"},
        VariableCase{"ZephlonUI.KEY_NUMPADSUB", "337.0"}, VariableCase{"ZephlonUI.KEY_NUMPADADD", "335.0"},
        VariableCase{"ZephlonUI.KEY_PGDOWN", "367.0"}, VariableCase{"ZephlonUI.KEY_NUMLOCK", "364.0"},
        VariableCase{"ZephlonUI.KEY_BACK", "8.0"}, VariableCase{"ZephlonUI.AlphaOpaque", "255.0"},
        VariableCase{"ZephlonUI.AlphaTransparent", "0.0"}, VariableCase{"ZephlonUI.Red:Red()", "255.0"},
        VariableCase{"ZephlonUI.Red:Alpha()", "255.0"}, VariableCase{"ZephlonUI.LightGrey:Green()", "192.0"},
        VariableCase{"ZephlonUI.Cyan:Blue()", "255.0"}, VariableCase{"ZephlonUI.YES", "2"},
        VariableCase{"math.type(ZephlonUI.YES)", "integer"}, VariableCase{"ZephlonUI.YES_NO", "10"},
        VariableCase{"ZephlonUI.CANCEL", "16"}, VariableCase{"ZephlonUI.LED_AlignBottom", "3"},
        VariableCase{"ZephlonUI.LED.AlignTop", "2"}, VariableCase{"ZephlonUI.KEY_XYZ", "nil"},
        VariableCase{"swig_type(zpUI)", "zpCDeviceWindow *"}, VariableCase{"swig_type(1)", "number"},
        VariableCase{"swig_type(ZephlonUI.string('a'))", "std::string *"},
        VariableCase{"ZephlonUI.string('abc'):size()", "3.0"},
        VariableCase{"select('#', swig_equals(1, 1))", "0"}));

// Module variables are served on access and are not stored in the module table. Assigning to one
// therefore fails, while assigning to a free name makes an ordinary field.
TEST_F(UIEngineTest, VariablesAreImmutableAndNotPlainFields)
{
    EXPECT_THAT(Error("ZephlonUI.KEY_A = 1"), HasSubstr("(This variable is immutable)"));
    // The refused assignment must not have hidden the variable behind a plain field of the same
    // name.
    EXPECT_EQ(Text("tostring(ZephlonUI.KEY_A)"), "65.0");
    // rawget skips the metatable, which shows that the new name really is in the table.
    EXPECT_EQ(Error("ZephlonUI.mine = 1 assert(rawget(ZephlonUI, 'mine') == 1)"), "");
    // pairs walks the stored fields only, so a key constant or the colour Red turning up here
    // would mean that it had been copied into the table.
    EXPECT_EQ(Text("(function() for k in pairs(ZephlonUI) do if k:sub(1, 4) == 'KEY_' or k == 'Red' then "
                   "return k end end "
                   "return 'none' end)()"),
              "none");
}

TEST_F(UIEngineTest, TextFormsOfObjects)
{
    // The address after "at " differs from run to run, so only the beginning is compared.
    EXPECT_THAT(Text("tostring(zpUI)"), StartsWith("<userdata of type 'zpCDeviceWindow *' at "));
    EXPECT_THAT(Text("tostring(ZephlonUI.wxString('x'))"), StartsWith("<userdata of type 'wxString *' at "));
    EXPECT_THAT(Error("ZephlonUI.wxString(1, 2)"),
                HasSubstr("Wrong arguments for overloaded function 'new_wxString'\n"
                          "  Possible C/C++ prototypes are:\n    wxString::wxString()\n"
                          "    wxString::wxString(char const *)\n"));
}

// --- The prelude -------------------------------------------------------------------------------

TEST_F(UIEngineTest, PrintValueForms)
{
    EXPECT_EQ(Text("PrintValue({})"), "{}");
    EXPECT_EQ(Text("PrintValue('a')"), "\"a\"");
    // Keys are printed for list entries too, so the inner {1} appears as 1=1.
    EXPECT_EQ(Text("PrintValue({x = {1}})"), "{x={1=1}}");
    EXPECT_EQ(Text("PrintValue(true)"), "true");
    // Bytes are printed as two hex digits, separated by spaces, with a line break after eight of
    // them; the ninth byte thus starts the second row.
    EXPECT_EQ(Text("(function() local b = Zephlon.Buffer(10) for i = 0, 9 do b[i] = i end return "
                   "PrintValue(b) end)()"),
              "Buffer(00 01 02 03 04 05 06 07\n08 09)");
    // At most 64 bytes: eight groups of eight.
    EXPECT_EQ(Text("(function() local b = Zephlon.Buffer(100) return select(2, PrintValue(b):gsub('00', '')) "
                   "end)()"),
              std::string("64"));
}

TEST_F(UIEngineTest, DebugLogFunctionsReachTheWindow)
{
    // Four ways into the same log: plain text, a name with the value's type, a format string, and
    // the window's own method. The expected list below also fixes their order.
    EXPECT_EQ(
        Error("DebugLog('one') DebugLogValue('x', 5) DebugPrintf('%d-%s', 7, 'b') zpUI:DebugLog('four')"),
        "");
    EXPECT_EQ(host.log, (std::vector<std::string>{"one", "x (number) = 5", "7-b", "four"}));
    EXPECT_EQ(Error("ClearDebugLog()"), "");
    EXPECT_TRUE(host.log.empty());
}

TEST_F(UIEngineTest, DebugPrintfFormattingErrorNamesTheCallersLine)
{
    const std::string error = Error("local x = 1\nDebugPrintf('%d', 'abc')");
    EXPECT_THAT(error, HasSubstr("([string \"t\"]:3: bad argument #2 to 'string.format'"));
    // The text is formatted before anything is logged, so a failed call leaves no partial line.
    EXPECT_TRUE(host.log.empty());
}

TEST_F(UIEngineTest, MessageBoxAndSounds)
{
    // Differs from the fixture's default of 4, so the check proves that the host's answer is what
    // comes back. It reaches the script as the float 8.0.
    host.boxResult = 8;
    EXPECT_EQ(Text("tostring(zpUI:MessageBox('Sure?', ZephlonUI.YES_NO))"), "8.0");
    EXPECT_EQ(Text("tostring(zpUI:MessageBox('Hi'))"), "8.0");
    // The call without a style reaches the host with 4, the toolkit's OK button, and the style
    // YES_NO arrives as 10.
    EXPECT_EQ(host.boxes, (std::vector<std::pair<std::string, int>>{{"Sure?", 10}, {"Hi", 4}}));
    EXPECT_EQ(Error("zpUI:PlaySound() zpUI:PlaySound('beep.wav')"), "");
    // PlaySound without a name is passed on as an empty name.
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"", "beep.wav"}));
    // The recording host throws for this one name. The exception must become a script error that
    // keeps its text, put in parentheses.
    EXPECT_THAT(Error("zpUI:PlaySound('missing.wav')"),
                HasSubstr("(Failed to play the sound \"missing.wav\".)"));
}

// A form is chosen by the number and kinds of the arguments, before any of them is checked in
// detail. When no form fits, the error lists them all; when one fits, the error comes from that
// form.
TEST_F(UIEngineTest, MessageBoxAndSoundChooseTheirFormByTheArguments)
{
    const std::string messageBox =
        "t\"]:2: Wrong arguments for overloaded function 'DeviceWindow_MessageBox'\n"
        "  Possible C/C++ prototypes are:\n"
        "    zpCDeviceWindow::ScriptMessageBox(wxString const &,int)\n"
        "    zpCDeviceWindow::ScriptMessageBox(wxString const &)\n";
    const std::string playSound = "t\"]:2: Wrong arguments for overloaded function 'DeviceWindow_PlaySound'\n"
                                  "  Possible C/C++ prototypes are:\n"
                                  "    zpCDeviceWindow::PlaySound(wxString const &)\n"
                                  "    zpCDeviceWindow::PlaySound()\n";
    // A colour in the window's place fits no form and gives the list of prototypes. Nil in the
    // same place is let through by the choice and refused afterwards by the chosen form, so that
    // error names the argument instead.
    const std::pair<const char*, std::string> cases[] = {
        {"zpUI:MessageBox()", messageBox},
        {"zpUI:MessageBox('a', 1, 2)", messageBox},
        {"zpUI:MessageBox({})", messageBox},
        {"zpUI:MessageBox('a', 'many')", messageBox},
        {"zpUI.MessageBox(ZephlonUI.Red, 'a')", messageBox},
        {"zpUI:PlaySound('a', 'b')", playSound},
        {"zpUI:PlaySound(true)", playSound},
        // A form that fits is checked with its own count and kinds.
        {"zpUI.MessageBox(nil, 'a')", "t\"]:2: Error in zpCDeviceWindow::ScriptMessageBox (arg 1), expected "
                                      "'zpCDeviceWindow *' got 'nil'"},
        {"zpUI.PlaySound(nil)", "t\"]:2: Error in zpCDeviceWindow::PlaySound (arg 1), expected "
                                "'zpCDeviceWindow *' got 'nil'"},
    };
    for (const auto& [call, error] : cases)
        EXPECT_THAT(Error(call), HasSubstr(error)) << call;
    // None of the refused calls may have shown a box or played a sound.
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(host.sounds.empty());
    // The text '16' fits the integer parameter, unlike 'many' above. The 4.0 is the fixture's
    // default answer and not the style, which is checked on the next line.
    EXPECT_EQ(Text("zpUI:MessageBox('n', '16')"), "4.0") << "a numeric text is a style";
    EXPECT_EQ(host.boxes.back().second, 16);
}

TEST_F(UIEngineTest, WindowAppearanceProfileFolderAndMissingPanels)
{
    EXPECT_FALSE(Bool("zpUI:IsSystemAppearenceDark()"));
    host.dark = true;
    EXPECT_TRUE(Bool("zpUI:IsSystemAppearenceDark()"));
    // An empty folder stays an empty text and does not become nil, which would make the joining in
    // Text fail.
    EXPECT_EQ(Text("zpUI:GetProfileDirectory()"), "");
    // The two bytes are one UTF-8 letter; they must come back unchanged in both directions.
    host.profileDirectory = "/p/\xc3\xa4/";
    EXPECT_EQ(Text("zpUI:GetProfileDirectory()"), "/p/\xc3\xa4/");
    // The recording host finds no panel and returns null, which scripts can test for as nil.
    EXPECT_TRUE(Bool("zpUI:FindPanel('panel1') == nil"));

    struct Case
    {
        const char* statement;
        const char* error;
    };
    // These are methods with a single form, so no prototypes are listed. The count is checked with
    // the window included, hence "2..2" for a method that takes one name. Nil and a table are
    // refused under the C++ method name, an object of another class under the wrapper name.
    const Case cases[] = {
        {"zpUI:FindPanel()",
         "[string \"t\"]:2: Error in zpCDeviceWindow::FindPanel expected 2..2 args, got 1"},
        {"zpUI:FindPanel(nil)", "[string \"t\"]:2: Error in zpCDeviceWindow::FindPanel (arg 2), expected "
                                "'std::string const &' got 'nil'"},
        {"zpUI.FindPanel({}, 'x')", "[string \"t\"]:2: Error in zpCDeviceWindow::FindPanel (arg 1), expected "
                                    "'zpCDeviceWindow const *' got "
                                    "'table'"},
        {"zpUI.FindPanel(ZephlonUI.Color(), 'x')", "[string \"t\"]:2: Error in DeviceWindow_FindPanel (arg "
                                                   "1), expected 'zpCDeviceWindow *' got 'wxColour *'"},
        {"zpUI:IsSystemAppearenceDark(1)",
         "[string \"t\"]:2: Error in zpCDeviceWindow::IsSystemAppearenceDark expected 1..1 args, got 2"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Error(c.statement), HasSubstr(c.error)) << c.statement;
}

} // namespace
