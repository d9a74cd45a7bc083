/*
 * Moves the program's preferences between the fields of a zpCPreferences and the global wxConfig
 * object. Restore fills the fields and puts a default in place of a missing entry, Save writes
 * them back under the same keys, and IsStored tells whether those keys are all present.
 */
#include "zpCPreferences.h"

#include <limits>

#include <wx/config.h>
#include <wx/log.h>

#include "zpCConfigStore.h"

namespace
{

const char kConfigPLL[] = "Preferences/ConfigPLLBeforeDownload";
const char kShowPanels[] = "Preferences/ShowPanelsInTaskbar";
const char kAsyncTransfers[] = "Preferences/AsynchronousTransfers";
const char kWireUpdateInterval[] = "Preferences/WireUpdateInterval";
const char kAppearance[] = "Preferences/Appearance";

// Stored numbers are 32-bit; the store reads them as long, which is wider here, so a value out
// of range counts as missing instead of being cut to something else.
bool ReadInt32(wxConfigBase* config, const char* key, int64_t low, int64_t high, int64_t& value)
{
    long stored = 0;
    if (!config->Read(key, &stored))
        return false;
    // On failure the caller's value is left untouched, so whatever it held beforehand serves as
    // the default.
    if (stored < low || stored > high)
        return false;
    value = stored;
    return true;
}

} // namespace

void zpCPreferences::Restore()
{
    wxConfigBase* config = wxConfigBase::Get(true);
    if (!config)
        return;
    ConfigPLLBeforeDownload = config->ReadBool(kConfigPLL, true);
    ShowPanelsInTaskbar = config->ReadBool(kShowPanels, false);
    AsynchronousTransfers = config->ReadBool(kAsyncTransfers, true);

    int64_t interval = 1;
    // A stored -3 is out of range and leaves 1, while a stored 7 passes and is kept;
    // GetWireUpdatePeriod treats it like 0, as 200 ms.
    ReadInt32(config, kWireUpdateInterval, 0, std::numeric_limits<uint32_t>::max(), interval);
    WireUpdateInterval = static_cast<uint32_t>(interval);

    const long appearance = config->ReadLong(kAppearance, -1);
    // -1 stands for a missing entry, so it gives 0 without a warning; a stored 3 also gives 0, but
    // is logged.
    if (appearance == -1)
    {
        Appearance = 0;
    }
    else if (appearance >= 0 && appearance <= 2)
    {
        Appearance = static_cast<int32_t>(appearance);
    }
    else
    {
        wxLogWarning("Ignoring invalid value %ld for the appearance option.", appearance);
        Appearance = 0;
    }
}

void zpCPreferences::Save() const
{
    wxConfigBase* config = wxConfigBase::Get(true);
    if (!config)
        return;
    zpCConfigStore::Batch batch(config);
    config->Write(kConfigPLL, ConfigPLLBeforeDownload);
    config->Write(kWireUpdateInterval, static_cast<long>(WireUpdateInterval));
    config->Write(kShowPanels, ShowPanelsInTaskbar);
    config->Write(kAsyncTransfers, AsynchronousTransfers);
    config->Write(kAppearance, static_cast<long>(Appearance));
}

bool zpCPreferences::IsStored()
{
    // Passing false keeps this query from creating a config object when there is none. Only the
    // presence of the keys counts, not whether Restore would accept their values.
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return false;
    for (const char* key : {kConfigPLL, kWireUpdateInterval, kShowPanels, kAsyncTransfers, kAppearance})
        if (!config->HasEntry(key))
            return false;
    return true;
}
