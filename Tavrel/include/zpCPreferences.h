#pragma once
// The user's application preferences, kept under the group Preferences of the configuration
// store. Copied by value; the application object keeps the current record.

#include <cstdint>

class wxConfigBase;

class zpCPreferences
{
public:
    uint32_t WireUpdateInterval = 1; // 0 slow, 1 medium, 2 fast; others poll slowly
    bool ConfigPLLBeforeDownload = true;
    bool ShowPanelsInTaskbar = false;
    bool AsynchronousTransfers = true;
    int32_t Appearance = 0; // 0 follow the system, 1 light, 2 dark

    // Fills the record from the global configuration store (made when there is none yet);
    // missing keys give the defaults.
    void Restore();
    void Save() const;

    // True when every key of the record is present in the store, so a first start can write the
    // defaults out for the user to see and edit.
    static bool IsStored();

    bool operator==(const zpCPreferences&) const = default;
};
