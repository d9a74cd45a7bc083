/*
 * Checks that colours follow a switch between light and dark appearance while the program runs.
 * The tests set the appearance of the whole process with SetAppAppearance, pump events until
 * IsDark reports the switch, and then compare colours that were picked, set on a panel or held by
 * list parts. Since that appearance is shared state, the tests that change it choose Light first
 * for a known start and go back to System at the end. The remaining tests read only constant
 * colour pairs and the mapping of stored preference numbers.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "Appearance.h"
#include "ThemeColors.h"
#include "WindowTest.h"

#include <vector>

namespace
{

// Asks the toolkit rather than the program, so a wait on it ends when the change has reached
// wxWidgets itself.
bool IsDark()
{
    return wxSystemSettings::GetAppearance().IsDark();
}

TEST(ThemeColors, PickFollowsTheAppearanceAndWindowsPickAgainOnChange)
{
    ASSERT_EQ(SetAppAppearance(Appearance::Light), AppearanceResult::Ok);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return !IsDark(); }));
    EXPECT_EQ(PickThemeColor(SensorPanelBackground), wxColour(255, 255, 220));

    auto* frame = new wxFrame(nullptr, wxID_ANY, "theme");
    auto* panel = new wxPanel(frame);
    // The panel is given the pair, not one picked colour, which is what lets it turn from (255,
    // 255, 220) to (60, 60, 20) later without another call from here.
    SetThemeBackground(panel, SensorPanelBackground);
    frame->Show();
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(255, 255, 220));

    ASSERT_EQ(SetAppAppearance(Appearance::Dark), AppearanceResult::Ok);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return IsDark(); }));
    EXPECT_EQ(PickThemeColor(SensorPanelBackground), wxColour(60, 60, 20));
    // The toolkit tells windows about the change; the panel follows without a restart.
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return panel->GetBackgroundColour() == wxColour(60, 60, 20); }));

    ASSERT_EQ(SetAppAppearance(Appearance::System), AppearanceResult::Ok);
    // This wait needs a desktop whose own appearance is light, since System hands the choice back
    // to it.
    ASSERT_TRUE(WindowTest::PumpUntil([] { return !IsDark(); }));
    EXPECT_TRUE(
        WindowTest::PumpUntil([&] { return panel->GetBackgroundColour() == wxColour(255, 255, 220); }));
    frame->Destroy();
}

// The list's rows area and its headings, in the order the toolkit makes them.
std::vector<wxWindow*> ListParts(wxListCtrl* list)
{
    // Copies the child list into a vector so that parts can be indexed: 0 is the rows area, 1 the
    // headings.
    return std::vector<wxWindow*>(list->GetChildren().begin(), list->GetChildren().end());
}

TEST(ThemeColors, AListFollowingTheAppearanceTakesTheColoursOfAListMadeInIt)
{
    ASSERT_EQ(SetAppAppearance(Appearance::Light), AppearanceResult::Ok);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return !IsDark(); }));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "lists");
    auto* following = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT);
    following->InsertColumn(0, "Time");
    FollowAppearanceInList(following);
    // A script's colour for the rows is kept through the change.
    auto* coloured = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT);
    coloured->InsertColumn(0, "Time");
    FollowAppearanceInList(coloured);
    // Set after the list began to follow the appearance, so the switch to Dark has an explicit
    // colour to preserve.
    coloured->SetBackgroundColour(*wxRED);
    frame->Show();

    ASSERT_EQ(SetAppAppearance(Appearance::Dark), AppearanceResult::Ok);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return IsDark(); }));
    WindowTest::Pump();
    // Created only once Dark is in force, this list supplies the expected colours, so the test
    // needs no fixed values that would depend on the desktop theme.
    auto* fresh = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT);
    fresh->InsertColumn(0, "Time");
    const std::vector<wxWindow*> parts = ListParts(following);
    const std::vector<wxWindow*> freshParts = ListParts(fresh);
    // The sizes are asserted before the loop because it indexes both vectors with the same i.
    ASSERT_EQ(parts.size(), 2u) << "the rows area and the headings";
    ASSERT_EQ(freshParts.size(), 2u);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_EQ(parts[i]->GetBackgroundColour(), freshParts[i]->GetBackgroundColour()) << "part " << i;
        EXPECT_EQ(parts[i]->GetForegroundColour(), freshParts[i]->GetForegroundColour()) << "part " << i;
    }
    EXPECT_EQ(coloured->GetBackgroundColour(), *wxRED);
    // A colour of its own for the rows does not stop the headings from following.
    EXPECT_EQ(ListParts(coloured)[1]->GetForegroundColour(), freshParts[1]->GetForegroundColour());

    ASSERT_EQ(SetAppAppearance(Appearance::System), AppearanceResult::Ok);
    ASSERT_TRUE(WindowTest::PumpUntil([] { return !IsDark(); }));
    frame->Destroy();
}

TEST(ThemeColors, PairsKeepTheirOwnEntriesAndAreOpaque)
{
    for (const ThemeColor* pair : {&DigitEntryColor0, &AccentTextColor, &HexDisplayColor, &KeyPanelColor5,
                                   &LinkTextColor, &SensorPanelBackground, &ContentBackground})
        for (const wxColour& colour : *pair)
            EXPECT_EQ(colour.Alpha(), 255);
    // The two pairs hold equal colours but are separate objects, so one can be changed without
    // altering the other.
    EXPECT_NE(&DigitEntryColor1, &KeyPanelColor0);
    EXPECT_EQ(DigitEntryColor1, KeyPanelColor0);
    EXPECT_EQ(ContentBackground[1], wxColour(20, 20, 20));
    EXPECT_EQ(AccentTextColor[0], wxColour(68, 136, 204));
}

TEST(Appearance, StoredValuesMapToAppearances)
{
    EXPECT_EQ(GetAppearanceFromPreferences(0), Appearance::System);
    EXPECT_EQ(GetAppearanceFromPreferences(1), Appearance::Light);
    EXPECT_EQ(GetAppearanceFromPreferences(2), Appearance::Dark);
    // A number outside the known ones, such as 7, falls back to System, just as 0 does.
    EXPECT_EQ(GetAppearanceFromPreferences(7), Appearance::System);
}

} // namespace
