// The device module as scripts see it: its constants, its module functions and its prelude.

#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ZephlonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs a chunk and renders its results (or its error) as one text. The text is marked, since
        // a result text that reads as a number would come back as an integer.
        engine.LoadScript("helper", "function eval(code)\n"
                                    "  local r = table.pack(pcall(load(code, '=t')))\n"
                                    "  if not r[1] then return '>error: ' .. tostring(r[2]) end\n"
                                    "  local t = {}\n"
                                    "  for i = 2, r.n do t[#t + 1] = tostring(r[i]) end\n"
                                    "  return '>' .. table.concat(t, ', ')\n"
                                    "end");
    }

    std::string Eval(const std::string& code)
    {
        ScriptValues results;
        engine.RunFunction(results, "eval", {code});
        return std::get<std::string>(results.at(0)).substr(1);
    }

    zpCTavrel device;
    zpCLuaScriptEngine engine{&device};
};

TEST_F(ZephlonTest, HasTwoHundredSeventyIntegerConstants)
{
    EXPECT_EQ(Eval("local n = 0\n"
                   "for k, v in pairs(Zephlon) do if math.type(v) == 'integer' then n = n + 1 end end\n"
                   "return n"),
              "270");
    EXPECT_EQ(Eval("local n = 0\n"
                   "for k, v in pairs(Zephlon) do if math.type(v) == 'float' then n = n + 1 end end\n"
                   "return n"),
              "0");
}

TEST_F(ZephlonTest, ConstantsHaveTheirValues)
{
    struct Case
    {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"ZP_MAX_DEVICEID_LENGTH", "33"},
        {"ZP_MAX_DEVICE_SENSOR_DESCRIPTION_LENGTH", "256"},
        {"zpUSBSPEED_SUPER", "3"},
        {"ZP_INTERFACE_PCIE", "2"},
        {"zpDEVICEINTERFACE_USB3", "3"},
        {"zpDEVICESENSOR_FAN_RPM", "7"},
        {"ZP_PRODUCT_UNKNOWN", "0"},
        {"ZP_PRODUCT_QB1200", "3"},
        {"zpPRODUCT_QB5500AU15P", "60"},
        {"ZP_PRODUCT_OEM_START", "11000"},
        {"zpPRODUCT_OEM_START", "11000"},
        {"zpDEVICEBOM_QB4300_F01_ZAA", "2"},
        {"zpDEVICEBOM_QB1700_B01", "1"},
        {"zpFPGACONFIGURATIONMETHOD_JTAG", "1"},
        {"zpFPGAVENDOR_INTEL", "2"},
        {"zpFPGARESETPROFILE_MAGIC", "3188292669"},
        {"PLL22150_PROGRAM_LENGTH", "11"},
        {"PLL22150_ClkSrc_Div2By4", "6"},
        {"PLL22150_DivSrc_VCO", "1"},
        {"PLL22393_PROGRAM_LENGTH", "40"},
        {"PLL22393_ClkSrc_Ref", "0"},
        {"PLL22393_ClkSrc_PLL0_0", "2"},
        {"PLL22393_ClkSrc_PLL2_180", "7"},
        {"Tavrel_brdUnknown", "0"},
        {"Tavrel_brdQB3100v2LX45", "23"},
        {"Tavrel_brdQB5500AU15P", "60"},
        {"Tavrel_NoError", "0"},
        {"Tavrel_DeviceNotOpen", "-8"},
        {"Tavrel_InvalidParameter", "-20"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Eval(std::string("return math.type(Zephlon.") + c.name + "), Zephlon." + c.name),
                  std::string("integer, ") + c.value)
            << c.name;
    }
    EXPECT_EQ(Eval("return Zephlon.PLL22393_ClkSrc_PLL1, Zephlon.Tavrel_TRXLinkError"), "nil, nil");
}

TEST_F(ZephlonTest, FunctionsGiveFloatsAndTexts)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"local v = Zephlon.Tavrel_GetAPIVersionMajor() return math.type(v), v", "float, 5.0"},
        {"return Zephlon.Tavrel_GetAPIVersionMinor(), Zephlon.Tavrel_GetAPIVersionMicro()", "3.0, 6.0"},
        {"return Zephlon.Tavrel_GetAPIVersionString()", "5.3.6"},
        {"local c = Zephlon.Tavrel_CheckAPIVersion\n"
         "return c(5, 3, 6), c(4, 9, 9), c(5, 3, 7), c(5, 4, 0), c(6, 0, 0), c(5, 2.9, 99)",
         "true, true, false, false, false, true"},
        {"return Zephlon.Tavrel_GetErrorString(-8), Zephlon.Tavrel_GetErrorString(Zephlon.Tavrel_Failed)",
         "DeviceNotOpen, Failed"},
        {"return math.type(Zephlon.Tavrel_FindUSBDeviceModel(0, 0)), Zephlon.Tavrel_FindUSBDeviceModel(0, 0)",
         "float, 0.0"},
        {"return Zephlon.GetBoardModelString(Zephlon.Tavrel_brdQB1200) == "
         "Zephlon.Tavrel_GetBoardModelString(3)",
         "true"},
        {"return Zephlon.GetBoardModelString == Zephlon.Tavrel_GetBoardModelString", "true"},
        {"return Zephlon.Tavrel_CheckAPIVersion(5, 3)",
         "error: t:1: Error in zpCTavrel::zpCTavrel_CheckAPIVersion expected 3..3 args, got 2"},
        {"return Zephlon.Tavrel_GetBoardModelString('x')",
         "error: t:1: Error in zpCTavrel::GetBoardModelString (arg 1), expected 'zpCTavrel::BoardModel' got "
         "'string'"},
        {"return Zephlon.Tavrel_FindUSBDeviceModel(-1, 0)", "error: t:1: number must not be negative"},
        {"return Zephlon.Sleep(-1)", "error: t:1: number must not be negative"},
        {"return Zephlon.Sleep()", "error: t:1: Error in zpSleep expected 1..1 args, got 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.code), c.expected) << c.code;
    EXPECT_EQ(Eval("return Zephlon.GetBoardModelString(3)"), zpCTavrel::GetBoardModelString(3));
}

TEST_F(ZephlonTest, SleepWaitsOnThePlatformClock)
{
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedClock installed(clock);
    EXPECT_EQ(Eval("return select('#', Zephlon.Sleep('10'))"), "0");
    EXPECT_EQ(Eval("Zephlon.Sleep(2.9)"), "");
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 12u);
}

TEST_F(ZephlonTest, ModuleFieldsArePlainAndPerEngine)
{
    EXPECT_EQ(Eval("Zephlon.Tavrel_NoError = 5\nreturn Zephlon.Tavrel_NoError"), "5");
    zpCLuaScriptEngine other(&device);
    other.LoadScript("s", "function v() return Zephlon.Tavrel_NoError end");
    ScriptValues results;
    other.RunFunction(results, "v", {});
    EXPECT_EQ(std::get<int64_t>(results.at(0)), 0);
}

} // namespace
