#pragma once
// A whole Tab round of a top-level window as a user makes it, with real keys (xdotool) on the X
// server: from the control that has the focus, Tab (or Shift+Tab) is pressed until the focus is
// back where it started. Each stop is the toolkit's native focus widget, as the screen knows it,
// with the window of the program that owns it and what the screen showed of that window while it
// had the focus and once the focus had gone on, so that a stop that shows nothing is seen as one.
//
// Window tests that link the toolkit's GTK (PkgConfig::TAVREL_GTK).

#include "WindowTest.h"

#include <gtest/gtest.h>

#include <wx/control.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

struct TabStop
{
    GtkWidget* widget = nullptr;
    // The innermost window of the program that holds the widget.
    wxWindow* window = nullptr;
    wxImage focused;
    wxImage left;
};

struct TabRoundResult
{
    std::vector<TabStop> stops;
    // The focus came back to the first stop; false when a key left it where it was (a trap) or the
    // round went on past the most stops allowed.
    bool closed = false;
};

namespace TabRoundDetail
{

inline GtkWidget* FocusWidget(wxTopLevelWindow* top)
{
    return gtk_window_get_focus(GTK_WINDOW(top->m_widget));
}

inline wxWindow* OwnerIn(wxWindow* window, GtkWidget* widget)
{
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && child->m_widget &&
            (child->m_widget == widget || gtk_widget_is_ancestor(widget, child->m_widget)))
            return OwnerIn(child, widget);
    return window;
}

inline wxImage Shot(wxWindow* window)
{
    return window && window->IsShownOnScreen() ? WindowTest::ReadScreen(window->GetScreenRect()) : wxImage();
}

inline bool Same(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

} // namespace TabRoundDetail

// The window takes the keys: the X server gives it the input focus, with the pointer resting in
// its top left corner, where no control's tooltip comes up.
inline bool GiveKeysTo(wxTopLevelWindow* top)
{
    const unsigned long shown = WindowTest::FindShownWindow(top->GetTitle().utf8_string());
    if (!shown)
        return false;
    const std::string command = "xdotool " +
                                WindowTest::PointerMoveWords(top->GetScreenPosition() + wxPoint(3, 3)) +
                                " windowfocus --sync " + std::to_string(shown);
    if (std::system(command.c_str()) != 0)
        return false;
    return WindowTest::PumpUntil([&] { return WindowTest::ActiveWindow() == shown; });
}

// One round from the focus the window has, Tab forward or Shift+Tab backward; the picture of each
// stop is kept with the test's artifacts as <name>-<index>.png when a name is given.
inline TabRoundResult TabRound(wxTopLevelWindow* top, bool forward, const std::string& name = {},
                               size_t most = 40)
{
    using namespace TabRoundDetail;
    TabRoundResult round;
    GtkWidget* first = FocusWidget(top);
    GtkWidget* at = first;
    const std::string key = std::string("xdotool key ") + (forward ? "Tab" : "shift+Tab");
    while (at && round.stops.size() < most)
    {
        TabStop stop;
        stop.widget = at;
        stop.window = OwnerIn(top, at);
        WindowTest::Pump(300);
        stop.focused = Shot(stop.window);
        if (!name.empty())
            WindowTest::SaveScreenshot(top, (name + "-" + std::to_string(round.stops.size())).c_str());
        if (std::system(key.c_str()) != 0)
            break;
        if (!WindowTest::PumpUntil([&] { return FocusWidget(top) != at; }, 3000))
        {
            round.stops.push_back(stop);
            break;
        }
        at = FocusWidget(top);
        WindowTest::Pump(300);
        stop.left = Shot(stop.window);
        round.stops.push_back(stop);
        if (at == first)
        {
            // The focus is drawn once the keyboard is in use: the first stop, where the round
            // started before any key, is seen again now.
            round.closed = true;
            round.stops.front().focused = Shot(round.stops.front().window);
            break;
        }
    }
    return round;
}

// A window that holds controls and takes the focus itself: a panel, a status bar, a plain window.
inline bool IsContainer(const wxWindow* window)
{
    if (dynamic_cast<const wxPanel*>(window) || dynamic_cast<const wxStatusBar*>(window))
        return true;
    return !dynamic_cast<const wxControl*>(window) && !window->GetChildren().empty();
}

// What the stop is, for a test's messages.
inline std::string Describe(const TabStop& stop)
{
    std::string text = G_OBJECT_TYPE_NAME(stop.widget);
    if (stop.window)
        text += " in " + wxString(stop.window->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                stop.window->GetName().utf8_string() + "\" \"" + stop.window->GetLabel().utf8_string() + "\"";
    return text;
}

// Every stop of the round is a control, not a container, and shows that it has the focus.
inline void ExpectEveryStopShowsItsFocus(const TabRoundResult& round)
{
    EXPECT_TRUE(round.closed) << "the round came back to its start";
    for (size_t i = 0; i < round.stops.size(); ++i)
    {
        const TabStop& stop = round.stops[i];
        EXPECT_FALSE(IsContainer(stop.window)) << "stop " << i << " is a container: " << Describe(stop);
        if (stop.left.IsOk())
        {
            EXPECT_FALSE(TabRoundDetail::Same(stop.focused, stop.left))
                << "stop " << i << " shows nothing: " << Describe(stop);
        }
    }
}

// The windows of the round's stops, in order.
inline std::vector<wxWindow*> StopWindows(const TabRoundResult& round)
{
    std::vector<wxWindow*> windows;
    for (const TabStop& stop : round.stops)
        windows.push_back(stop.window);
    return windows;
}

// Shift+Tab goes round the same stops as Tab, backwards.
inline void ExpectShiftTabGoesBack(const TabRoundResult& forward, const TabRoundResult& backward)
{
    std::vector<GtkWidget*> ahead, back;
    for (const TabStop& stop : forward.stops)
        ahead.push_back(stop.widget);
    for (const TabStop& stop : backward.stops)
        back.push_back(stop.widget);
    ASSERT_FALSE(ahead.empty());
    // Both start on the same stop; the rest of the way back is the way ahead reversed.
    std::reverse(ahead.begin() + 1, ahead.end());
    EXPECT_EQ(back, ahead) << "Shift+Tab visits the stops of Tab backwards";
}
