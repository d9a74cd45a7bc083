// The device module as scripts see it: its constants, its module functions and its prelude.

#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace
{

// Fixture that checks the module by running small Lua chunks and comparing their results as text.
// SetUp loads a Lua helper named eval, Eval calls it from C++, and the tests compare the returned
// string. GoogleTest builds a new fixture for each test, so a chunk that changes the module table
// cannot affect another test.
class ZephlonTest : public ::testing::Test
{
protected:
    // Has to run before the first Eval, which calls the function loaded here. table.pack with r.n
    // keeps nil results, so a chunk returning two nils renders as "nil, nil". The chunk name '=t'
    // makes runtime error positions read "t:1:", which the expected error texts rely on. A chunk
    // that does not compile makes load return nil, so pcall reports a call of a nil value and the
    // syntax message is lost.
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

    // Gives a chunk's results joined by ", ", or "error: " and the message if it raised. A chunk
    // without results gives an empty string, the same as one returning a single empty string.
    std::string Eval(const std::string& code)
    {
        ScriptValues results;
        engine.RunFunction(results, "eval", {code});
        // Drops the leading '>' marker, so ">270" becomes "270". The helper puts the marker on
        // both of its return paths, so the text is at least one character long and substr(1) is
        // valid even for an empty result. std::get throws if the engine hands back something other
        // than a string.
        return std::get<std::string>(results.at(0)).substr(1);
    }

    // Declared before the engine, which takes its address: members are built in this order and
    // destroyed in reverse, so the device outlives the engine.
    zpCTavrel device;
    zpCLuaScriptEngine engine{&device};
};

// Fixes the size of the constant set, so a constant added or dropped fails here even if no test
// names it. The number has to stay in step with the table in
// EveryModuleConstantHasItsDocumentedValue.
TEST_F(ZephlonTest, HasTwoHundredSeventyIntegerConstants)
{
    // math.type gives nil for values that are not numbers, so the module's functions are passed
    // over without an error.
    EXPECT_EQ(Eval("local n = 0\n"
                   "for k, v in pairs(Zephlon) do if math.type(v) == 'integer' then n = n + 1 end end\n"
                   "return n"),
              "270");
    // A constant registered as a float would escape the integer count above and print as "3.0"
    // instead of "3" in scripts, so the float count has to be zero.
    EXPECT_EQ(Eval("local n = 0\n"
                   "for k, v in pairs(Zephlon) do if math.type(v) == 'float' then n = n + 1 end end\n"
                   "return n"),
              "0");
}

// Spot check of names from the different constant groups, with one evaluation per name so that a
// failure points at a single constant.
TEST_F(ZephlonTest, ConstantsHaveTheirValues)
{
    struct Case
    {
        const char* name;
        // Held as text because it is compared with what Lua's tostring prints.
        const char* value;
    };
    // zpFPGARESETPROFILE_MAGIC is above 2147483647, so its row also shows that the value is not
    // wrapped to a negative 32-bit number on its way into Lua.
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
        // For ZP_INTERFACE_PCIE the chunk is "return math.type(Zephlon.ZP_INTERFACE_PCIE),
        // Zephlon.ZP_INTERFACE_PCIE" and the expected text is "integer, 2". A float would give
        // "float, 2.0".
        EXPECT_EQ(Eval(std::string("return math.type(Zephlon.") + c.name + "), Zephlon." + c.name),
                  std::string("integer, ") + c.value)
            << c.name;
    }
    // Reading a name the module lacks gives nil and raises no error. The PLL1 clock source exists
    // only with its _0 and _180 endings, so the bare name must stay absent.
    EXPECT_EQ(Eval("return Zephlon.PLL22393_ClkSrc_PLL1, Zephlon.Tavrel_TRXLinkError"), "nil, nil");
}

// Every module constant by name and value, as scripts are documented to find them.
TEST_F(ZephlonTest, EveryModuleConstantHasItsDocumentedValue)
{
    struct Constant
    {
        const char* name;
        // 64 bits wide because the reset profile magic does not fit a signed 32-bit integer.
        int64_t value;
    };
    // Aliases have rows of their own: board numbers 0 to 60 appear under the ZP_PRODUCT_,
    // zpPRODUCT_ and Tavrel_brd prefixes. Lua names are case sensitive, so the spelling matters:
    // Tavrel_brdQB3100v2LX45 has a small v where the other two prefixes have V2.
    const Constant constants[] = {
    {"ZP_MAX_DEVICEID_LENGTH", 33}, {"ZP_MAX_SERIALNUMBER_LENGTH", 11}, {"ZP_MAX_PRODUCT_NAME_LENGTH", 128},
    {"ZP_MAX_DEVICE_SENSOR_NAME_LENGTH", 64}, {"ZP_MAX_DEVICE_SENSOR_DESCRIPTION_LENGTH", 256},
    {"ZP_USBSPEED_UNKNOWN", 0}, {"ZP_USBSPEED_FULL", 1}, {"ZP_USBSPEED_HIGH", 2}, {"ZP_USBSPEED_SUPER", 3},
    {"zpUSBSPEED_UNKNOWN", 0}, {"zpUSBSPEED_FULL", 1}, {"zpUSBSPEED_HIGH", 2}, {"zpUSBSPEED_SUPER", 3},
    {"ZP_INTERFACE_UNKNOWN", 0}, {"ZP_INTERFACE_USB2", 1}, {"ZP_INTERFACE_PCIE", 2},
    {"ZP_INTERFACE_USB3", 3}, {"zpDEVICEINTERFACE_UNKNOWN", 0}, {"zpDEVICEINTERFACE_USB2", 1},
    {"zpDEVICEINTERFACE_PCIE", 2}, {"zpDEVICEINTERFACE_USB3", 3}, {"zpDEVICESENSOR_INVALID", 0},
    {"zpDEVICESENSOR_BOOL", 1}, {"zpDEVICESENSOR_INTEGER", 2}, {"zpDEVICESENSOR_FLOAT", 3},
    {"zpDEVICESENSOR_VOLTAGE", 4}, {"zpDEVICESENSOR_CURRENT", 5}, {"zpDEVICESENSOR_TEMPERATURE", 6},
    {"zpDEVICESENSOR_FAN_RPM", 7}, {"ZP_PRODUCT_UNKNOWN", 0}, {"ZP_PRODUCT_QB1100V1", 1},
    {"ZP_PRODUCT_QB1100V2", 2}, {"ZP_PRODUCT_QB1200", 3}, {"ZP_PRODUCT_QB1300", 4},
    {"ZP_PRODUCT_QB1100CL", 5}, {"ZP_PRODUCT_QB1400", 6}, {"ZP_PRODUCT_QB1500", 7},
    {"ZP_PRODUCT_QB1600", 8}, {"ZP_PRODUCT_QB1100RB", 9}, {"ZP_PRODUCT_QB2100", 10},
    {"ZP_PRODUCT_QB3100LX45", 11}, {"ZP_PRODUCT_QB3200", 12}, {"ZP_PRODUCT_QB3300LX45", 13},
    {"ZP_PRODUCT_QB3300LX150", 14}, {"ZP_PRODUCT_QB3100LX150", 15}, {"ZP_PRODUCT_QB3400LX9", 16},
    {"ZP_PRODUCT_QB3400LX16", 17}, {"ZP_PRODUCT_QB3400LX25", 18}, {"ZP_PRODUCT_QB2100LX110", 19},
    {"ZP_PRODUCT_QM4100", 20}, {"ZP_PRODUCT_QB3500LX45", 21}, {"ZP_PRODUCT_QB3500LX150", 22},
    {"ZP_PRODUCT_QB3100V2LX45", 23}, {"ZP_PRODUCT_QB3100V2LX150", 24}, {"ZP_PRODUCT_QB3600LX9", 25},
    {"ZP_PRODUCT_QB3500MTLX45T", 26}, {"ZP_PRODUCT_QB3700LX130T", 27}, {"ZP_PRODUCT_QB4100K70T", 28},
    {"ZP_PRODUCT_QB4100K160T", 29}, {"ZP_PRODUCT_QB4100K410T", 30}, {"ZP_PRODUCT_QB3500MTLX150T", 31},
    {"ZP_PRODUCT_QM5100A2", 32}, {"ZP_PRODUCT_QM5100A7", 33}, {"ZP_PRODUCT_QB4200A15", 34},
    {"ZP_PRODUCT_QB4200A35", 35}, {"ZP_PRODUCT_QB4300K160T", 36}, {"ZP_PRODUCT_QB4300K410T", 37},
    {"ZP_PRODUCT_QM5200A4", 38}, {"ZP_PRODUCT_QM5200A7", 39}, {"ZP_PRODUCT_QM5300A5", 40},
    {"ZP_PRODUCT_QB4400A50", 41}, {"ZP_PRODUCT_QB4400A200", 42}, {"ZP_PRODUCT_QB4500A75", 43},
    {"ZP_PRODUCT_QB4500A200", 44}, {"ZP_PRODUCT_QB4600A75T", 45}, {"ZP_PRODUCT_QB4600A200T", 46},
    {"ZP_PRODUCT_QB4700", 47}, {"ZP_PRODUCT_TRXBARE", 48}, {"ZP_PRODUCT_QB5100KU060", 49},
    {"ZP_PRODUCT_QB5100KU085", 50}, {"ZP_PRODUCT_QB5100KU115", 51}, {"ZP_PRODUCT_QB5100SECONDARY", 52},
    {"ZP_PRODUCT_QB4500MTA75", 53}, {"ZP_PRODUCT_QB4500MTA200", 54}, {"ZP_PRODUCT_QB1700", 55},
    {"ZP_PRODUCT_QB5200AU25P", 56}, {"ZP_PRODUCT_QB5300AU25P", 57}, {"ZP_PRODUCT_TRX6100", 58},
    {"ZP_PRODUCT_QB5400KU11P", 59}, {"ZP_PRODUCT_QB5500AU15P", 60}, {"ZP_PRODUCT_OEM_START", 11000},
    {"zpDEVICEBOM_QB4100_A01", 0}, {"zpDEVICEBOM_QB4100_F01", 1}, {"zpDEVICEBOM_QB4300_A01", 0},
    {"zpDEVICEBOM_QB4300_E01", 1}, {"zpDEVICEBOM_QB4300_F01_ZAA", 2}, {"zpDEVICEBOM_QB5200_B01", 0},
    {"zpDEVICEBOM_QB5200_C01", 1}, {"zpDEVICEBOM_QB1700_A01", 0}, {"zpDEVICEBOM_QB1700_B01", 1},
    {"ZP_FPGACONFIGURATIONMETHOD_NVRAM", 0}, {"ZP_FPGACONFIGURATIONMETHOD_JTAG", 1},
    {"zpFPGACONFIGURATIONMETHOD_NVRAM", 0}, {"zpFPGACONFIGURATIONMETHOD_JTAG", 1},
    {"zpFPGAVENDOR_UNKNOWN", 0}, {"zpFPGAVENDOR_XILINX", 1}, {"zpFPGAVENDOR_INTEL", 2},
    {"zpFPGARESETPROFILE_MAGIC", 3188292669}, {"PLL22150_PROGRAM_LENGTH", 11}, {"PLL22150_ClkSrc_Ref", 0},
    {"PLL22150_ClkSrc_Div1ByN", 1}, {"PLL22150_ClkSrc_Div1By2", 2}, {"PLL22150_ClkSrc_Div1By3", 3},
    {"PLL22150_ClkSrc_Div2ByN", 4}, {"PLL22150_ClkSrc_Div2By2", 5}, {"PLL22150_ClkSrc_Div2By4", 6},
    {"PLL22150_DivSrc_Ref", 0}, {"PLL22150_DivSrc_VCO", 1}, {"PLL22393_PROGRAM_LENGTH", 40},
    {"PLL22393_ClkSrc_Ref", 0}, {"PLL22393_ClkSrc_PLL0_0", 2}, {"PLL22393_ClkSrc_PLL0_180", 3},
    {"PLL22393_ClkSrc_PLL1_0", 4}, {"PLL22393_ClkSrc_PLL1_180", 5}, {"PLL22393_ClkSrc_PLL2_0", 6},
    {"PLL22393_ClkSrc_PLL2_180", 7}, {"Tavrel_brdUnknown", 0}, {"Tavrel_brdQB1100v1", 1},
    {"Tavrel_brdQB1100v2", 2}, {"Tavrel_brdQB1200", 3}, {"Tavrel_brdQB1300", 4}, {"Tavrel_brdQB1100CL", 5},
    {"Tavrel_brdQB1400", 6}, {"Tavrel_brdQB1500", 7}, {"Tavrel_brdQB1600", 8}, {"Tavrel_brdQB1100RB", 9},
    {"Tavrel_brdQB2100", 10}, {"Tavrel_brdQB3100LX45", 11}, {"Tavrel_brdQB3200", 12},
    {"Tavrel_brdQB3300LX45", 13}, {"Tavrel_brdQB3300LX150", 14}, {"Tavrel_brdQB3100LX150", 15},
    {"Tavrel_brdQB3400LX9", 16}, {"Tavrel_brdQB3400LX16", 17}, {"Tavrel_brdQB3400LX25", 18},
    {"Tavrel_brdQB2100LX110", 19}, {"Tavrel_brdQM4100", 20}, {"Tavrel_brdQB3500LX45", 21},
    {"Tavrel_brdQB3500LX150", 22}, {"Tavrel_brdQB3100v2LX45", 23}, {"Tavrel_brdQB3100v2LX150", 24},
    {"Tavrel_brdQB3600LX9", 25}, {"Tavrel_brdQB3500MTLX45T", 26}, {"Tavrel_brdQB3700LX130T", 27},
    {"Tavrel_brdQB4100K70T", 28}, {"Tavrel_brdQB4100K160T", 29}, {"Tavrel_brdQB4100K410T", 30},
    {"Tavrel_brdQB3500MTLX150T", 31}, {"Tavrel_brdQM5100A2", 32}, {"Tavrel_brdQM5100A7", 33},
    {"Tavrel_brdQB4200A15", 34}, {"Tavrel_brdQB4200A35", 35}, {"Tavrel_brdQB4300K160T", 36},
    {"Tavrel_brdQB4300K410T", 37}, {"Tavrel_brdQM5200A4", 38}, {"Tavrel_brdQM5200A7", 39},
    {"Tavrel_brdQM5300A5", 40}, {"Tavrel_brdQB4400A50", 41}, {"Tavrel_brdQB4400A200", 42},
    {"Tavrel_brdQB4500A75", 43}, {"Tavrel_brdQB4500A200", 44}, {"Tavrel_brdQB4600A75T", 45},
    {"Tavrel_brdQB4600A200T", 46}, {"Tavrel_brdQB4700", 47}, {"Tavrel_brdTRXBARE", 48},
    {"Tavrel_brdQB5100KU060", 49}, {"Tavrel_brdQB5100KU085", 50}, {"Tavrel_brdQB5100KU115", 51},
    {"Tavrel_brdQB5100SECONDARY", 52}, {"Tavrel_brdQB4500MTA75", 53}, {"Tavrel_brdQB4500MTA200", 54},
    {"Tavrel_brdQB1700", 55}, {"Tavrel_brdQB5200AU25P", 56}, {"Tavrel_brdQB5300AU25P", 57},
    {"Tavrel_brdTRX6100", 58}, {"Tavrel_brdQB5400KU11P", 59}, {"Tavrel_brdQB5500AU15P", 60},
    {"Tavrel_NoError", 0}, {"Tavrel_Failed", -1}, {"Tavrel_Timeout", -2}, {"Tavrel_DoneNotHigh", -3},
    {"Tavrel_TransferError", -4}, {"Tavrel_CommunicationError", -5}, {"Tavrel_InvalidBitstream", -6},
    {"Tavrel_FileError", -7}, {"Tavrel_DeviceNotOpen", -8}, {"Tavrel_InvalidEndpoint", -9},
    {"Tavrel_InvalidBlockSize", -10}, {"Tavrel_I2CRestrictedAddress", -11}, {"Tavrel_I2CBitError", -12},
    {"Tavrel_I2CNack", -13}, {"Tavrel_I2CUnknownStatus", -14}, {"Tavrel_UnsupportedFeature", -15},
    {"Tavrel_FIFOUnderflow", -16}, {"Tavrel_FIFOOverflow", -17}, {"Tavrel_DataAlignmentError", -18},
    {"Tavrel_InvalidResetProfile", -19}, {"Tavrel_InvalidParameter", -20}, {"zpPRODUCT_UNKNOWN", 0},
    {"zpPRODUCT_QB1100V1", 1}, {"zpPRODUCT_QB1100V2", 2}, {"zpPRODUCT_QB1200", 3}, {"zpPRODUCT_QB1300", 4},
    {"zpPRODUCT_QB1100CL", 5}, {"zpPRODUCT_QB1400", 6}, {"zpPRODUCT_QB1500", 7}, {"zpPRODUCT_QB1600", 8},
    {"zpPRODUCT_QB1100RB", 9}, {"zpPRODUCT_QB2100", 10}, {"zpPRODUCT_QB3100LX45", 11},
    {"zpPRODUCT_QB3200", 12}, {"zpPRODUCT_QB3300LX45", 13}, {"zpPRODUCT_QB3300LX150", 14},
    {"zpPRODUCT_QB3100LX150", 15}, {"zpPRODUCT_QB3400LX9", 16}, {"zpPRODUCT_QB3400LX16", 17},
    {"zpPRODUCT_QB3400LX25", 18}, {"zpPRODUCT_QB2100LX110", 19}, {"zpPRODUCT_QM4100", 20},
    {"zpPRODUCT_QB3500LX45", 21}, {"zpPRODUCT_QB3500LX150", 22}, {"zpPRODUCT_QB3100V2LX45", 23},
    {"zpPRODUCT_QB3100V2LX150", 24}, {"zpPRODUCT_QB3600LX9", 25}, {"zpPRODUCT_QB3500MTLX45T", 26},
    {"zpPRODUCT_QB3700LX130T", 27}, {"zpPRODUCT_QB4100K70T", 28}, {"zpPRODUCT_QB4100K160T", 29},
    {"zpPRODUCT_QB4100K410T", 30}, {"zpPRODUCT_QB3500MTLX150T", 31}, {"zpPRODUCT_QM5100A2", 32},
    {"zpPRODUCT_QM5100A7", 33}, {"zpPRODUCT_QB4200A15", 34}, {"zpPRODUCT_QB4200A35", 35},
    {"zpPRODUCT_QB4300K160T", 36}, {"zpPRODUCT_QB4300K410T", 37}, {"zpPRODUCT_QM5200A4", 38},
    {"zpPRODUCT_QM5200A7", 39}, {"zpPRODUCT_QM5300A5", 40}, {"zpPRODUCT_QB4400A50", 41},
    {"zpPRODUCT_QB4400A200", 42}, {"zpPRODUCT_QB4500A75", 43}, {"zpPRODUCT_QB4500A200", 44},
    {"zpPRODUCT_QB4600A75T", 45}, {"zpPRODUCT_QB4600A200T", 46}, {"zpPRODUCT_QB4700", 47},
    {"zpPRODUCT_TRXBARE", 48}, {"zpPRODUCT_QB5100KU060", 49}, {"zpPRODUCT_QB5100KU085", 50},
    {"zpPRODUCT_QB5100KU115", 51}, {"zpPRODUCT_QB5100SECONDARY", 52}, {"zpPRODUCT_QB4500MTA75", 53},
    {"zpPRODUCT_QB4500MTA200", 54}, {"zpPRODUCT_QB1700", 55}, {"zpPRODUCT_QB5200AU25P", 56},
    {"zpPRODUCT_QB5300AU25P", 57}, {"zpPRODUCT_TRX6100", 58}, {"zpPRODUCT_QB5400KU11P", 59},
    {"zpPRODUCT_QB5500AU15P", 60}, {"zpPRODUCT_OEM_START", 11000},
    };
    // The same number as the count taken in Lua by HasTwoHundredSeventyIntegerConstants. As long
    // as the names here are distinct, the two checks together mean that no integer constant of the
    // module is left out of this table.
    ASSERT_EQ(std::size(constants), 270u);
    // One script checks the whole table and collects the mismatches, so a single run reports them
    // together.
    std::string script = "local wrong = {}\n";
    // Each row adds one if statement. The type is tested besides the value because Lua treats 3
    // and 3.0 as equal, so a float constant would pass the comparison alone.
    for (const Constant& c : constants)
        script += std::string("if math.type(Zephlon.") + c.name + ") ~= 'integer' or Zephlon." + c.name +
                  " ~= " + std::to_string(c.value) + " then wrong[#wrong + 1] = '" + c.name + "=' .. tostring(Zephlon." +
                  c.name + ") end\n";
    // Returns "all" when nothing was collected, otherwise entries such as "Tavrel_Failed=nil"
    // separated by spaces, which then show up in the failure message.
    script += "return #wrong == 0 and 'all' or table.concat(wrong, ' ')";
    EXPECT_EQ(Eval(script), "all");
}

// Numbers returned by the module's functions reach Lua as floats, unlike the integer constants,
// hence "5.0" and "0.0" in the expected texts. The rows also pin the exact wording of argument
// errors.
TEST_F(ZephlonTest, FunctionsGiveFloatsAndTexts)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // The version check asks whether 5.3.6 is at least the given version: 4.9.9 passes on the
    // major number alone, while 5.3.7 fails on the last. In (5, 2.9, 99) the 2.9 must not round up
    // to 3, or 99 would exceed 6 and give false. The Sleep rows here are calls that fail on their
    // arguments, since this test installs no virtual clock.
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
    // Compared with the C++ method's own result, so the test does not depend on the wording of the
    // board name.
    EXPECT_EQ(Eval("return Zephlon.GetBoardModelString(3)"), zpCTavrel::GetBoardModelString(3));
}

// Checks the argument conversion and the empty result of Sleep by the time booked on a virtual
// clock.
TEST_F(ZephlonTest, SleepWaitsOnThePlatformClock)
{
    zpPlatform::VirtualClock clock;
    // Declared after the clock it refers to, so it is destroyed first and never refers to a dead
    // clock.
    zpPlatform::ScopedClock installed(clock);
    // select('#') counts results, so "0" means that Sleep returns nothing at all; a returned nil
    // would count as 1. The text '10' is accepted as the number 10.
    EXPECT_EQ(Eval("return select('#', Zephlon.Sleep('10'))"), "0");
    EXPECT_EQ(Eval("Zephlon.Sleep(2.9)"), "");
    // 10 from the text argument plus 2 from 2.9, whose fraction is dropped. Rounding would give
    // 13.
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 12u);
}

// Scripts can overwrite module constants, and such a change stays within the engine whose script
// made it.
TEST_F(ZephlonTest, ModuleFieldsArePlainAndPerEngine)
{
    EXPECT_EQ(Eval("Zephlon.Tavrel_NoError = 5\nreturn Zephlon.Tavrel_NoError"), "5");
    // Built on the same device after the first engine's constant was overwritten, yet it has to
    // read the original 0.
    zpCLuaScriptEngine other(&device);
    other.LoadScript("s", "function v() return Zephlon.Tavrel_NoError end");
    ScriptValues results;
    other.RunFunction(results, "v", {});
    // std::get<int64_t> throws for another type, so this also shows that an integer constant comes
    // back to C++ as an integer.
    EXPECT_EQ(std::get<int64_t>(results.at(0)), 0);
}

} // namespace
