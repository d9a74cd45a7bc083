/*
 * Checks how the preferences record is saved to and restored from the configuration: defaults for
 * an empty store, a full round trip, and stored numbers outside the expected range. Each test
 * starts with an emptied store and a cleared log, so both the values and the warnings it finds are
 * its own.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <wx/config.h>

#include "WindowTest.h"
#include "zpCPreferences.h"

namespace
{

class PreferencesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wxConfigBase::Get()->DeleteAll();
        WindowTest::ResetConfig();
        WindowTest::ClearLog();
    }
    wxConfigBase* config() { return wxConfigBase::Get(); }
};

TEST_F(PreferencesTest, EmptyStoreGivesTheDefaults)
{
    zpCPreferences preferences;
    // Set away from the defaults first, so the test shows that Restore resets fields whose keys
    // are missing instead of leaving them as they were.
    preferences.WireUpdateInterval = 9;
    preferences.Appearance = 2;
    preferences.Restore();
    EXPECT_EQ(preferences, zpCPreferences());
    EXPECT_EQ(preferences.WireUpdateInterval, 1u);
    EXPECT_TRUE(preferences.ConfigPLLBeforeDownload);
    EXPECT_FALSE(preferences.ShowPanelsInTaskbar);
    EXPECT_TRUE(preferences.AsynchronousTransfers);
    EXPECT_EQ(preferences.Appearance, 0);
    EXPECT_FALSE(zpCPreferences::IsStored());
}

TEST_F(PreferencesTest, SaveThenRestoreKeepsEveryField)
{
    zpCPreferences saved;
    saved.WireUpdateInterval = 2;
    saved.ConfigPLLBeforeDownload = false;
    saved.ShowPanelsInTaskbar = true;
    saved.AsynchronousTransfers = false;
    saved.Appearance = 1;
    saved.Save();
    EXPECT_TRUE(zpCPreferences::IsStored());
    EXPECT_EQ(config()->ReadLong("Preferences/WireUpdateInterval", -1), 2);

    WindowTest::ResetConfig(); // read back from the file, not from memory
    zpCPreferences restored;
    restored.Restore();
    EXPECT_EQ(restored, saved);
}

TEST_F(PreferencesTest, AppearanceOutsideItsRangeIsWarnedAboutAndFollowsTheSystem)
{
    struct Case
    {
        long stored;
        int warnings;
    };
    // 3 and -2 give one warning and fall back to 0; -1 also gives 0 but silently, and 2 is kept.
    for (const Case c : {Case{3, 1}, Case{-2, 1}, Case{-1, 0}, Case{2, 0}})
    {
        WindowTest::ClearLog();
        config()->Write("Preferences/Appearance", c.stored);
        zpCPreferences preferences;
        preferences.Restore();
        EXPECT_EQ(preferences.Appearance, c.stored == 2 ? 2 : 0) << c.stored;
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Warning, wxString::Format("Ignoring invalid value %ld for the "
                                                                       "appearance option.",
                                                                       c.stored)),
                  c.warnings)
            << c.stored;
        // The fallback 99 is none of the cases, so a deleted key would fail here as surely as a
        // rewritten one.
        EXPECT_EQ(config()->ReadLong("Preferences/Appearance", 99), c.stored) << "the key is not rewritten";
    }
}

TEST_F(PreferencesTest, WireUpdateIntervalIsTakenAsStored)
{
    config()->Write("Preferences/WireUpdateInterval", 7L);
    zpCPreferences preferences;
    preferences.Restore();
    EXPECT_EQ(preferences.WireUpdateInterval, 7u);

    // Cut to 32 bits this would become 705032704 (5000000000 - 4294967296). The default of 1 is
    // expected instead, and not the 7 that the same object holds from the restore before.
    config()->Write("Preferences/WireUpdateInterval", 5000000000L); // beyond 32 bits
    preferences.Restore();
    EXPECT_EQ(preferences.WireUpdateInterval, 1u);
}

} // namespace
