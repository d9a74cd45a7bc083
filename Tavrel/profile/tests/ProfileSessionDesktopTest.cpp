// The long-script question of a profile session as a user meets it, on a screen of its own (once
// under a window manager and once on a bare screen): a trigger script that never returns holds
// the session, the real question comes up after five seconds and is answered by a real key. The
// host's timer does not tick while the question's own event loop runs, ticks again after the
// answer, and the stopped script is not run again.

#include "SessionTestHost.h"
#include "WindowTest.h"
#include "zpCProfileSession.h"
#include "zpCTavrel.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// The user's hand: xdotool presses the X server's keys.
void Xdo(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Answers the question box with the key from the question's own event loop, one period after it
// came up, and notes the host timer's ticks at both moments. The box takes the X focus first,
// which no window manager gives it on a bare screen, and gets the key again while it stays.
class AnswerQuestion : public wxTimer
{
public:
    AnswerQuestion(std::string key, const CountingTimer& hostTimer)
        : m_key(std::move(key)), m_hostTimer(hostTimer)
    {
        Start(300);
    }

    int ticksWhenShown = -1;
    int ticksWhenAnswered = -1;

    void Notify() override
    {
        const unsigned long box = WindowTest::FindShownWindow("Tavrel Script");
        if (!box)
            return;
        if (ticksWhenShown < 0)
        {
            ticksWhenShown = m_hostTimer.ticks;
            return;
        }
        ticksWhenAnswered = m_hostTimer.ticks;
        const std::string id = std::to_string(box);
        Xdo("windowfocus --sync " + id + " mousemove --window " + id + " 10 10 key " + m_key);
    }

private:
    std::string m_key;
    const CountingTimer& m_hostTimer;
};

TEST(ProfileSessionDesktopTest, TheQuestionHoldsTheHostsTimerUntilItIsAnsweredByAKey)
{
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE); // shown for real
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Session");
    frame->Show();
    auto triggerOuts = std::make_shared<zpTEndpointWords>();
    const zpCTavrelMT device(std::make_unique<zpCTavrel>(std::make_unique<TriggerDevice>(triggerOuts)));
    TestSessionHost host(frame, device);
    auto session = std::make_unique<zpCProfileSession>(host, "TEST");
    ASSERT_TRUE(session->LoadProfile(wxString(PROFILE_FIXTURES_DIR) + "/session.xtr"));
    host.timer.Start(20);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return host.timer.ticks >= 3; })) << "the host's timer ticks";

    {
        AnswerQuestion answering("alt+s", host.timer);
        // The trigger script spins inside this update; the question comes after five seconds and
        // its own loop takes the key.
        (*triggerOuts)[1] = 0x4;
        device.Lock()->UpdateWireOutsAndTriggerOuts();
        ASSERT_GE(answering.ticksWhenAnswered, 0) << "no question came";
        EXPECT_EQ(answering.ticksWhenAnswered, answering.ticksWhenShown)
            << "the host's timer ticked while the question was up";
    }
    const int ticksAfter = host.timer.ticks;
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return host.timer.ticks >= ticksAfter + 3; }))
        << "the host's timer ticks again after the answer";
    EXPECT_FALSE(session->MayRunCallback("Spin")) << "the answer stopped the script";

    session.reset();
    frame->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.empty(); });
}

} // namespace
