#include <gtest/gtest.h>

#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"

namespace
{

class RealmStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WindowTest::ClearLog();
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
    }
    void TearDown() override
    {
        frame->Destroy();
        WindowTest::Pump(20);
    }
    TavrelFrame* frame = nullptr;
};

TEST_F(RealmStartTest, TestRealmStartsWithAWindowForItsDevice)
{
    std::vector<zpCDeviceWindow*> windows;
    EXPECT_TRUE(frame->StartUsingRealm("test", &windows));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(frame->devices.count("test"), 1u);
    frame->ShowNewDeviceWindows(windows);
    WindowTest::Pump(20);
    EXPECT_FALSE(frame->GetPlaceholder()->IsShown());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

TEST_F(RealmStartTest, UnknownRealmIsAnErrorAndLeavesNoManager)
{
    EXPECT_FALSE(frame->StartUsingRealm("Test"));
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Failed to retrieve the available devices: Unknown device realm."),
        1);
    frame->ScanUSB(); // still works without a manager
}

TEST_F(RealmStartTest, RemovalOfADeviceWithoutWindowIsOnlyADebugNote)
{
    int announced = 0;
    frame->deviceRemoved.connect([&](const std::string&) { ++announced; });
    frame->OnDeviceRemoved("1712000ABC");
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

} // namespace
