// The load-time actions zpSetWireIn and zpActivateTriggerIn on the test device: what reaches the
// device, and the failure lines.

#include "PanelTest.h"

namespace
{

class ActionsTest : public PanelTest
{
};

TEST_F(ActionsTest, WireInsAndTriggerInsReachTheDeviceInDocumentOrder)
{
    OpenRecordingDevice();
    ASSERT_TRUE(Load(Fixture("actions.xtr")));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
    // 0x01 sent at once; 0x02 and 0x03 (update "true" is not the text 1) wait; 0x04 sends all.
    ASSERT_EQ(trace->wireInUpdates.size(), 2u);
    EXPECT_EQ(trace->wireInUpdates[0][1], 0x0Fu);
    EXPECT_EQ(trace->wireInUpdates[0][2], 0u);
    EXPECT_EQ(trace->wireInUpdates[1][2], 7u);
    EXPECT_EQ(trace->wireInUpdates[1][3], 9u);
    EXPECT_EQ(trace->wireInUpdates[1][4], 0xFFFFFFFFu);
    EXPECT_EQ(trace->triggerIns, (std::vector<std::pair<int32_t, int32_t>>{{0x40, 3}}));
}

TEST_F(ActionsTest, OnlyTheMaskedBitsOfTheCachedWordChange)
{
    OpenRecordingDevice();
    holder.Lock()->SetWireInValue(0x01, 0xABCD00F0);
    ASSERT_TRUE(Load(Fixture("actions.xtr")));
    ASSERT_FALSE(trace->wireInUpdates.empty());
    EXPECT_EQ(trace->wireInUpdates[0][1], 0xABCD00FFu);
}

TEST_F(ActionsTest, FailuresAreLoggedAndLoadingGoesOn)
{
    OpenRecordingDevice();
    trace->failWith = -15;
    ASSERT_TRUE(Load(Fixture("failing-actions.xtr")));
    // 0x20 is not a wire-in: refused by the device object, nothing sent.
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Setting the value of the wire 0x20 failed: error InvalidEndpoint"),
        1);
    // Endpoint 0 prints without a prefix.
    EXPECT_EQ(WindowTest::CountLog(
                  wxLOG_Error, "Updating wires after setting the wire 0 failed: error UnsupportedFeature"),
              1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error,
                                   "Activating bit 2 of trigger 0x41 failed: error UnsupportedFeature"),
              1);
    EXPECT_FALSE(window->HadErrors()) << "device failures are log lines";
    EXPECT_NE(FindInPanel("after"), nullptr);
}

TEST_F(ActionsTest, WithoutADeviceNothingIsDoneOrSaid)
{
    OpenWindowWithoutDevice();
    ASSERT_TRUE(Load(Fixture("failing-actions.xtr")));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
    EXPECT_NE(FindInPanel("after"), nullptr);
}

} // namespace
