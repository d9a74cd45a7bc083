// Message boxes with texts of any length: what part of a text a box shows, and real boxes of
// huge texts that fit the screen and close with Return and Escape.

#include "WindowTest.h"
#include "zpCMessageBox.h"

#include "platform/debugout.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

const wxUniChar kEllipsis(0x2026);

struct Shape
{
    size_t lines = 0;
    size_t longestRun = 0; // of characters without a space: the box does not wrap them
};

Shape ShapeOf(const wxString& text)
{
    Shape shape;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
    {
        ++shape.lines;
        for (const wxString& run : wxSplit(line, ' ', '\0'))
            shape.longestRun = std::max(shape.longestRun, run.length());
    }
    return shape;
}

// Lines of the box a text needs at most when the box wraps `columns` characters to a line at
// three quarters: what the bound promises.
size_t RowsOf(const wxString& text, size_t columns)
{
    size_t rows = 0;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        rows += std::max<size_t>(1, (line.length() + columns * 3 / 4 - 1) / (columns * 3 / 4));
    return rows;
}

TEST(MessageBoxText, ShortTextsAreShownWhole)
{
    const MessageBoxLimits limits{10, 40};
    for (const wxString& text : {wxString(), wxString("One line."), wxString("Two\nlines\n"),
                                 wxString("Ten lines\n2\n3\n4\n5\n6\n7\n8\n9\n10"),
                                 wxString("a fairly long line of thirty c"), wxString(40, 'x')})
        EXPECT_EQ(BoundMessageText(text, limits), text);
}

TEST(MessageBoxText, LongTextsAreCutToTheLimits)
{
    const MessageBoxLimits limits{12, 40};
    wxString manyLines;
    for (int i = 0; i < 5000; ++i)
        manyLines << "line " << i << "\n";
    wxString longWords;
    for (int i = 0; i < 2000; ++i)
        longWords << "word ";
    struct Case
    {
        const char* what;
        wxString text;
        wxString shownStart; // what the box shows first
    };
    const Case cases[] = {
        {"ten megabytes without a break", wxString(10 * 1024 * 1024, 'e'), wxString(40, 'e') + "\n"},
        {"five thousand lines", manyLines, "line 0\nline 1\n"},
        {"one line of words", longWords, "word word "},
        {"lines of junk", wxString(100000, '\x01') + "\n" + manyLines, wxString(40, '\x01') + "\n"},
    };
    for (const Case& c : cases)
    {
        const wxString shown = BoundMessageText(c.text, limits);
        EXPECT_TRUE(shown.StartsWith(c.shownStart)) << c.what;
        EXPECT_TRUE(shown.EndsWith(kEllipsis)) << c.what << ": a cut text says so";
        const Shape shape = ShapeOf(shown);
        EXPECT_LE(shape.lines, limits.lines) << c.what;
        EXPECT_LE(shape.longestRun, limits.lineLength) << c.what;
        EXPECT_LE(RowsOf(shown, limits.lineLength), limits.lines) << c.what;
    }
    // Lines left out end the text with a line of its own.
    EXPECT_TRUE(BoundMessageText(manyLines, limits).EndsWith("\n" + wxString(kEllipsis)));
    // Only a run longer than a line is broken, and a space ends a run.
    EXPECT_EQ(BoundMessageText(wxString(40, 'a') + " " + wxString(45, 'b'), {10, 40}),
              wxString(40, 'a') + " " + wxString(40, 'b') + "\n" + wxString(5, 'b'));
}

// Shows the box for real, and once it is on the screen measures it and presses the key.
struct ShownBox
{
    bool appeared = false;
    bool closedByKey = true;
    wxSize size;
    int result = 0;
};

ShownBox ShowAndPress(const wxString& message, const std::string& caption, int key)
{
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE);
    ShownBox box;
    Display* display = wxGetX11Display();
    int ticksAfterKey = -1;
    constexpr int kTicksBetweenPresses = 10;
    constexpr int kPresses = 8;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   const Window window = WindowTest::FindShownWindow(caption);
                   if (!window)
                       return;
                   if (ticksAfterKey < 0)
                   {
                       box.appeared = true;
                       XWindowAttributes attributes;
                       XGetWindowAttributes(display, window, &attributes);
                       box.size = wxSize(attributes.width, attributes.height);
                       ticksAfterKey = 0;
                   }
                   else if (++ticksAfterKey % kTicksBetweenPresses != 0)
                       return;
                   if (ticksAfterKey >= kTicksBetweenPresses * kPresses)
                   {
                       // Still there after every press: closed as its close box would, so the
                       // test goes on.
                       box.closedByKey = false;
                       timer.Stop();
                       XEvent close{};
                       close.xclient.type = ClientMessage;
                       close.xclient.window = window;
                       close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
                       close.xclient.format = 32;
                       close.xclient.data.l[0] =
                           static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
                       close.xclient.data.l[1] = CurrentTime;
                       XSendEvent(display, window, False, NoEventMask, &close);
                       XFlush(display);
                       return;
                   }
                   // No window manager gives it the focus. On a loaded machine the box can
                   // still be on its way to the screen when it is first seen, and a key sent
                   // before it takes the focus is lost, so the press is repeated while the box
                   // stays.
                   XSetInputFocus(display, window, RevertToParent, CurrentTime);
                   XSync(display, False);
                   wxMilliSleep(100);
                   wxUIActionSimulator().Char(key);
               });
    timer.Start(50);
    box.result = ShowMessageBox(message, caption, wxOK | wxICON_ERROR);
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_CANCEL);
    return box;
}

TEST(MessageBoxes, HugeTextsGiveABoxThatFitsTheScreenAndClosesWithReturnAndEscape)
{
    wxString junk;
    for (int i = 0; i < 100 * 1024 / 32; ++i)
        junk << "\177ELF" << wxString(12, '\x02') << "= junk =\tjunk\n";
    wxString path = "Loading the profile \"";
    for (int i = 0; i < 130 * 1024 / 16; ++i)
        path << "/folder" << i << "xyz";
    path << "\" failed.";
    // Words wrap where the box wraps them, so each line of the text takes several of the box's.
    wxString words;
    for (int i = 0; words.length() < 120 * 1024; ++i)
        words << "word" << i % 97 << (i % 23 == 22 ? ".\n" : " ");
    struct Case
    {
        const char* what;
        wxString text;
        int key;
        int result;
    };
    const Case cases[] = {
        {"a script error of 10 MB", "Script failed: " + wxString(10 * 1024 * 1024, 'x'), WXK_RETURN, wxOK},
        {"a configuration of junk", junk, WXK_ESCAPE, wxCANCEL},
        {"a path of 130 kB", path, WXK_RETURN, wxOK},
        {"120 kB of words", words, WXK_RETURN, wxOK},
    };
    std::vector<std::string> diagnostics;
    const zpPlatform::DebugSink previous =
        zpPlatform::SetDebugSink([&](std::string_view text) { diagnostics.emplace_back(text); });
    const wxRect screen = wxDisplay(0u).GetGeometry();
    int index = 0;
    for (const Case& c : cases)
    {
        const ShownBox box = ShowAndPress(c.text, "Huge box " + std::to_string(index++), c.key);
        ASSERT_TRUE(box.appeared) << c.what;
        EXPECT_TRUE(box.closedByKey) << c.what;
        EXPECT_LE(box.size.x, screen.width) << c.what;
        EXPECT_LE(box.size.y, screen.height) << c.what;
        EXPECT_EQ(box.result, c.result) << c.what;
    }
    zpPlatform::SetDebugSink(previous);
    // The whole of each text is in the diagnostic log.
    ASSERT_EQ(diagnostics.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(diagnostics[i].find(cases[i].text.utf8_string()), std::string::npos) << cases[i].what;
}

TEST(MessageBoxes, TheProgramsLogShowsWhatGatheredInOneBoundedBox)
{
    WindowTest::ClearDialogs();
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_OK);
    const zpPlatform::DebugSink previous = zpPlatform::SetDebugSink([](std::string_view) {});
    wxLog* const saved = wxLog::SetActiveTarget(new zpCMessageBoxLog);
    wxLogError("First failure.");
    wxLogError("Second: %s", wxString(1024 * 1024, 'y'));
    wxLog::FlushActive();
    delete wxLog::SetActiveTarget(saved);
    zpPlatform::SetDebugSink(previous);

    const std::vector<wxString> texts = WindowTest::RecordedDialogTexts();
    ASSERT_EQ(texts.size(), 1u);
    const MessageBoxLimits limits = MessageBoxLimitsFor(nullptr);
    EXPECT_TRUE(texts[0].StartsWith("First failure.\n\nSecond: yyyy")) << texts[0];
    EXPECT_LE(ShapeOf(texts[0]).lines, limits.lines);
    EXPECT_LE(ShapeOf(texts[0]).longestRun, limits.lineLength);
    EXPECT_LT(texts[0].length(), limits.lines * limits.lineLength);
}

} // namespace
