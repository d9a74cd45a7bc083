// The device class's clock-chip methods on simulated USB 2.0 boards: what the script set reaches
// the board's chip as the model's programming image.

#include "LuaScriptRunner.h"
#include "usb2fixture.h"
#include "zpCLuaScriptEngine.h"

#include <gtest/gtest.h>

namespace
{

class Usb2ClockScriptTest : public Usb2Test
{
protected:
    // Runs the script's test of that name on a freshly opened board of the product.
    void RunOn(int32_t product, const std::string& name, size_t imageLength)
    {
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(product, Firmware(2, 3));
        ASSERT_TRUE(device);
        PerDeviceLuaScriptEngine engine(*device);
        zpTFPGAResetProfile image{};
        engine.BindGlobalObject("image", &image, "zpTFPGAResetProfile *");
        zpLuaTest::LoadTestScript(engine, "usb2_clock.lua");
        ScriptValues outcome;
        for (int64_t i = 1;; ++i)
        {
            engine.RunFunction(outcome, "run_test", {i});
            if (std::get<std::string>(outcome.at(0)) == name)
                break;
        }
        EXPECT_EQ(std::get<std::string>(outcome.at(1)), "") << name;
        EXPECT_EQ(firmware->ClockChipImage(), Bytes(image.padBytes2, image.padBytes2 + imageLength));
    }
};

TEST_F(Usb2ClockScriptTest, The22150OfABoardWithThatChip)
{
    RunOn(ZP_PRODUCT_QB1100V2, "the 22150 goes to the chip and the EEPROM and comes back", 11);
}

TEST_F(Usb2ClockScriptTest, The22393OfABoardWithThatChip)
{
    RunOn(ZP_PRODUCT_QB3300LX45, "the 22393 goes to the chip and the EEPROM and comes back", 40);
}

} // namespace
