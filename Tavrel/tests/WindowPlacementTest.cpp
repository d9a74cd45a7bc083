// The free place for a new window: clear of the windows already on the screen, top-most first.

#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One call and its expected answer; `place` is compared only when `found` is true.
struct PlaceCase
{
    const char* what;
    std::vector<wxRect> occupied;
    wxSize size;
    bool found;
    wxPoint place;
};

TEST(FreePlace, ClearOfEveryOccupiedRectangleTopMostThenLeftMost)
{
    const wxRect area(0, 0, 1000, 800);
    const int gap = 10;
    // The gap applies between windows, not at the screen edge: a width of 1000 still fits the
    // area. In the full row case, y = 0 has no room, but at y = 210 the second window is cleared
    // (200 + 10) and x = 510 clears the first, which beats the lower place (0, 310).
    const PlaceCase cases[] = {
        {"an empty screen", {}, wxSize(300, 200), true, wxPoint(0, 0)},
        {"right of a window at the corner",
         {wxRect(0, 0, 400, 300)},
         wxSize(300, 200),
         true,
         wxPoint(410, 0)},
        {"above a centred main window", {wxRect(350, 300, 300, 400)}, wxSize(300, 250), true, wxPoint(0, 0)},
        {"under a row that is full",
         {wxRect(0, 0, 500, 300), wxRect(510, 0, 490, 200)},
         wxSize(400, 200),
         true,
         wxPoint(510, 210)},
        {"the gap is kept on every side", {wxRect(0, 0, 995, 100)}, wxSize(1000, 100), true, wxPoint(0, 110)},
        {"too large for the screen", {}, wxSize(1001, 100), false, wxPoint()},
        {"no room left",
         {wxRect(0, 0, 1000, 400), wxRect(0, 410, 1000, 390)},
         wxSize(100, 100),
         false,
         wxPoint()},
    };
    for (const PlaceCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // No case expects (-1, -1), so a place left unwritten fails the comparison.
        wxPoint place(-1, -1);
        ASSERT_EQ(FindFreePlace(area, c.size, c.occupied, gap, place), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(place, c.place);
        const wxRect placed(place, c.size);
        EXPECT_TRUE(area.Contains(placed));
        // Growing a window by the gap turns the distance rule into an overlap check: one covering
        // x 0 to 399 grows to 409, so 410 is the first free column.
        for (const wxRect& rect : c.occupied)
            EXPECT_FALSE(wxRect(rect).Inflate(gap).Intersects(placed));
    }
}

TEST(FreePlace, AnAreaThatDoesNotStartAtTheOrigin)
{
    // A screen right of another, or one whose panel takes its top rows.
    const wxRect area(1280, 30, 800, 600);
    wxPoint place;
    ASSERT_TRUE(FindFreePlace(area, wxSize(200, 100), {wxRect(1280, 30, 300, 600)}, 5, place));
    // The result is in screen coordinates, not relative to the area: 1280 + 300 + 5 = 1585, at the
    // area's top row 30.
    EXPECT_EQ(place, wxPoint(1585, 30));
}

} // namespace
