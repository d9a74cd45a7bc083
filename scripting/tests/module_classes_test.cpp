// The record, text, buffer and clock-chip classes of the device module, driven by the Lua test
// scripts in lua/, plus what only the host side can see: whole-array copies, and storage shared
// with the host.

#include "LuaScriptRunner.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

class ModuleClassesTest : public ::testing::Test
{
protected:
    void Load(const std::string& script) { zpLuaTest::LoadTestScript(engine, script); }
    void Run(const std::string& chunk) { engine.LoadScript("chunk", chunk); }

    zpCTavrel device;
    zpCLuaScriptEngine engine{&device};
};

TEST_F(ModuleClassesTest, RecordsAndStrings)
{
    Load("records.lua");
    zpLuaTest::RunTestScript(engine);
}

TEST_F(ModuleClassesTest, Buffers)
{
    Load("buffer.lua");
    zpLuaTest::RunTestScript(engine);
}

TEST_F(ModuleClassesTest, ClockChips)
{
    Load("pll.lua");
    zpLuaTest::RunTestScript(engine);
}

TEST_F(ModuleClassesTest, DeviceObjectsMadeByScripts)
{
    Load("closed_device.lua");
    zpLuaTest::RunTestScript(engine);
}

TEST_F(ModuleClassesTest, ArrayFieldsCopyWholeArraysFromAnotherRecord)
{
    zpTFPGAResetProfile source{};
    for (uint32_t i = 0; i < 256; ++i)
        source.registerEntries[i] = {i + 1, ~i};
    for (uint32_t i = 0; i < 32; ++i)
        source.wireInValues[i] = 0x100 + i;
    source.padBytes2[1519] = 0x5A;
    zpTFPGAResetProfile target{};
    engine.BindGlobalObject("source", &source, "zpTFPGAResetProfile *");
    engine.BindGlobalObject("target", &target, "zpTFPGAResetProfile *");
    Run("target.registerEntries = source.registerEntries\n"
        "target.wireInValues = source.wireInValues\n"
        "target.padBytes2 = source.padBytes2");
    EXPECT_EQ(std::memcmp(target.registerEntries, source.registerEntries, sizeof source.registerEntries), 0);
    EXPECT_EQ(std::memcmp(target.wireInValues, source.wireInValues, sizeof source.wireInValues), 0);
    EXPECT_EQ(target.padBytes2[1519], 0x5A);
}

TEST_F(ModuleClassesTest, ArrayFieldsCopyNoMoreThanTheSourceHolds)
{
    zpTFPGAResetProfile target{};
    for (auto& entry : target.registerEntries)
        entry = {0xAAAA, 0xBBBB};
    for (auto& word : target.wireInValues)
        word = 0xCCCC;
    engine.BindGlobalObject("target", &target, "zpTFPGAResetProfile *");
    // A single entry made by the script holds one element; the 28 words of padBytes1 fewer than
    // the 32 of wireInValues. Reading past either would be read past its storage.
    Run("local entry = Zephlon.zpTRegisterEntry()\n"
        "entry.address = 1\n"
        "entry.data = 2\n"
        "target.registerEntries = entry\n"
        "local other = Zephlon.zpTFPGAResetProfile()\n"
        "target.wireInValues = other.padBytes1");
    EXPECT_EQ(target.registerEntries[0].address, 1u);
    EXPECT_EQ(target.registerEntries[0].data, 2u);
    EXPECT_EQ(target.registerEntries[1].address, 0xAAAAu);
    EXPECT_EQ(target.registerEntries[255].data, 0xBBBBu);
    EXPECT_EQ(target.wireInValues[27], 0u);
    EXPECT_EQ(target.wireInValues[28], 0xCCCCu);
}

TEST_F(ModuleClassesTest, ScriptsShareTheStorageOfTheHostsBuffers)
{
    Load("buffer.lua");
    zpBuffer host(3);
    ScriptValues results;
    engine.RunFunction(results, "fill_host_buffer", {host, int64_t{10}});
    EXPECT_EQ(host.At(0), 10);
    EXPECT_EQ(host.At(2), 12);
    ASSERT_EQ(results.size(), 2u);
    const zpBuffer& returned = std::get<zpBuffer>(results[0]);
    EXPECT_TRUE(returned.SharesStorageWith(host));
    EXPECT_EQ(std::get<int64_t>(results[1]), 3);
}

} // namespace
