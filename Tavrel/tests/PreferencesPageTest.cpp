/*
 * Drives the general preferences panel without its dialog, calling the two transfer methods that a
 * dialog would call on opening and on OK. Values go from the configuration to the controls and
 * back, and a listener on the main frame collects each announced record in the fixture. Both the
 * stored keys and the announced records are then checked.
 */
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/radiobut.h>

#include "Resources.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCPreferencesGeneralPanel.h"

namespace
{

class PreferencesPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The store is emptied before the preferences are initialised and the frame made, so
        // values left by an earlier test can't reach either.
        wxConfigBase::Get()->DeleteAll();
        WindowTest::ResetConfig();
        wxGetApp().InitPreferences();
        frame = wxGetApp().CreateMainFrame();
        frame->ConnectPreferencesChanged([this](const zpCPreferences& p) { received.push_back(p); });
        page = new zpCPreferencesGeneralPanel(frame);
    }
    void TearDown() override
    {
        frame->Destroy();
        // A top-level window is deleted later, from the event loop, so pumping lets the frame go
        // before the fixture that its listener captured.
        WindowTest::Pump(20);
    }
    template <typename T> T* Control(const char* name) { return Resources::GetControl<T>(page, name); }

    TavrelFrame* frame = nullptr;
    zpCPreferencesGeneralPanel* page = nullptr;
    std::vector<zpCPreferences> received;
};

TEST_F(PreferencesPageTest, ShowsWhatIsStored)
{
    zpCPreferences stored;
    stored.WireUpdateInterval = 0;
    stored.ShowPanelsInTaskbar = true;
    stored.AsynchronousTransfers = false;
    stored.Appearance = 1;
    // The panel already exists at this point, so the saved record shows up only through the
    // explicit transfer that follows. ConfigPLLBeforeDownload is left at its default of true,
    // hence the ticked box expected below.
    stored.Save();
    page->TransferDataToWindow();
    EXPECT_TRUE(Control<wxRadioButton>("radio_update_slow")->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>("IDC_PREF_CONFIGPLL")->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>("IDC_PREF_SHOWPANELSINTASKBAR")->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>("IDC_PREF_ASYNCTRANSFER")->GetValue());
    EXPECT_TRUE(Control<wxRadioButton>("radio_appearance_light")->GetValue());
}

TEST_F(PreferencesPageTest, ConfirmingStoresTheRecordAndAnnouncesItOnce)
{
    page->TransferDataToWindow();
    Control<wxRadioButton>("radio_update_fast")->SetValue(true);
    Control<wxCheckBox>("IDC_PREF_CONFIGPLL")->SetValue(false);
    ASSERT_TRUE(page->TransferDataFromWindow());

    EXPECT_EQ(wxConfigBase::Get()->ReadLong("Preferences/WireUpdateInterval", -1), 2);
    EXPECT_FALSE(wxConfigBase::Get()->ReadBool("Preferences/ConfigPLLBeforeDownload", true));
    // Two controls were changed, yet one confirmation gives one announcement carrying both.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].WireUpdateInterval, 2u);
    EXPECT_FALSE(received[0].ConfigPLLBeforeDownload);
    EXPECT_EQ(wxGetApp().GetPreferences(), received[0]);
}

TEST_F(PreferencesPageTest, ConfirmingUnchangedValuesStillStoresAndAnnounces)
{
    page->TransferDataToWindow();
    ASSERT_TRUE(page->TransferDataFromWindow());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], zpCPreferences());
    EXPECT_TRUE(zpCPreferences::IsStored());
}

} // namespace
