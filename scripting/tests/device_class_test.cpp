// The device class driven by Lua test scripts through a per-device engine, on the simulated test
// device and on a simulated USB 3.0 board whose traffic is read back from the bus log.

#include "LuaScriptRunner.h"
#include "sim/common/bytes.h"
#include "usb3fixture.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTestTavrel.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Runs the function and returns its first result as text. A call that returns nothing throws from
// at(0), and a first result of another type throws from std::get, so either mistake fails the
// test.
std::string CallText(zpCLuaScriptEngine& engine, const std::string& function, const ScriptValues& args = {})
{
    ScriptValues results;
    engine.RunFunction(results, function, args);
    return std::get<std::string>(results.at(0));
}

int64_t CallNumber(zpCLuaScriptEngine& engine, const std::string& function, const ScriptValues& args = {})
{
    ScriptValues results;
    engine.RunFunction(results, function, args);
    return std::get<int64_t>(results.at(0));
}

class TestDeviceScriptTest : public ::testing::Test
{
protected:
    TestDeviceScriptTest()
    {
        // Bound before the script loads, so that the chunk's top-level code can already use the
        // global.
        engine.BindGlobalObject("again", &device, "zpCTavrel *");
        zpLuaTest::LoadTestScript(engine, "test_device.lua");
    }

    // Declared before the engine, which is built on a reference to it; members are destroyed in
    // reverse, so the engine goes first.
    zpCTavrel device{std::make_unique<zpCTestTavrel>("TEST000001")};
    PerDeviceLuaScriptEngine engine{device};
};

TEST_F(TestDeviceScriptTest, MethodsReachTheTestDevice)
{
    zpLuaTest::RunTestScript(engine);
}

TEST_F(TestDeviceScriptTest, CloseThroughTheScriptClosesTheHostsDevice)
{
    EXPECT_EQ(CallNumber(engine, "close_device"), zpCTavrel::DeviceNotOpen);
    // The script and the host share one object, so the host sees the close without any call of its
    // own.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.UpdateWireIns(), zpCTavrel::DeviceNotOpen);
}

class Usb3ScriptTest : public Usb3Test
{
protected:
    void OpenWith(const std::string& script, const zpTUsb3SimBoardOptions& options = {})
    {
        // The board must be plugged in before Open can find it, and the log is cleared last so
        // that it holds only what the test itself causes. A failed assertion here leaves only this
        // helper, not the test that called it.
        Plug(ZP_PRODUCT_QB4100K160T, "SIM0000001", options);
        device = Open();
        ASSERT_TRUE(device);
        engine = std::make_unique<PerDeviceLuaScriptEngine>(*device);
        zpLuaTest::LoadTestScript(*engine, script);
        ClearLog();
    }

    std::unique_ptr<zpCTavrel> device;
    // Declared after the device so that it is destroyed before the device it refers to.
    std::unique_ptr<PerDeviceLuaScriptEngine> engine;
};

TEST_F(Usb3ScriptTest, MethodsReachTheBoard)
{
    OpenWith("usb3_device.lua");
    zpLuaTest::RunTestScript(*engine);
}

TEST_F(Usb3ScriptTest, ScriptCallsBecomeTheBoardsTraffic)
{
    OpenWith("usb3_device.lua");
    EXPECT_EQ(CallNumber(*engine, "send_wire_in", {int64_t{5}, int64_t{0x0A0B0C0D}}), 0);
    const Transfers wireIns = Requests(0xC2);
    ASSERT_EQ(wireIns.size(), 1u);
    // The request carries the whole block of 32 words of 4 bytes, not just the changed one; word 5
    // starts at byte 5 * 4 = 20.
    ASSERT_EQ(wireIns[0].data.size(), 128u);
    EXPECT_EQ(zpGetLE32(wireIns[0].data.data() + 5 * 4), 0x0A0B0C0Du);

    ClearLog();
    EXPECT_EQ(CallNumber(*engine, "send_pipe", {int64_t{320}, int64_t{3}}), 320);
    // The payload may be split over several bulk transfers, so they are joined in log order before
    // the bytes are checked.
    std::vector<uint8_t> sent;
    for (const auto& t : Log())
        if (t.kind == zpSim::TransferKind::BulkOut)
            sent.insert(sent.end(), t.data.begin(), t.data.end());
    ASSERT_EQ(sent.size(), 320u);
    EXPECT_EQ(sent[0], 3);
    // Each byte is the start value plus its index, cut to 8 bits: 3 + 319 = 322, which is stored
    // as 66.
    EXPECT_EQ(sent[319], static_cast<uint8_t>(322));
}

TEST_F(Usb3ScriptTest, CloseThroughTheScriptClosesTheBoard)
{
    OpenWith("usb3_device.lua");
    EXPECT_EQ(CallNumber(*engine, "close_device"), zpCTavrel::DeviceNotOpen);
    EXPECT_FALSE(device->IsOpen());
    // Closing must not put any transfer on the bus.
    EXPECT_TRUE(Log().empty());
}

TEST_F(Usb3ScriptTest, RoundTripOnAFreshlyConfiguredBoard)
{
    zpTUsb3SimBoardOptions options;
    // Without a boot design the board has nothing configured until ConfigureFPGA below loads one.
    options.bootDesign.reset();
    OpenWith("roundtrip.lua", options);
    zpSim::SimDesign design;
    design.wireInSeed = 0x00C0FFEE;
    ASSERT_EQ(device->ConfigureFPGA(WriteBitstream(zpSim::BuildSimBitstream(design))), 0);
    // The script is given the same number the design was seeded with, so it can work out the data
    // to expect.
    EXPECT_EQ(CallText(*engine, "round_trip", {int64_t{0x00C0FFEE}}), "ok");
}

} // namespace
