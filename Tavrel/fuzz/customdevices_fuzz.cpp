// The custom device definitions file: any content is read without a crash, and what it
// registers keeps the rules: a name of 1 to 127 bytes, a product ID of the OEM range, a base
// model of the built-in tables, and no product ID twice.
#include "CustomDevicesFile.h"

#include "FuzzInput.h"

#include "zpCustomDevices.h"
#include "zpProductTables.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace
{

class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

const wxString& Folder()
{
    static const wxString folder = wxString::FromUTF8(zpFuzz::ScratchFolder("-customdevices"));
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zpFuzz::UseScratchInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer toolkit;
    static SilentLog* log = []
    {
        auto* silent = new SilentLog;
        delete wxLog::SetActiveTarget(silent);
        return silent;
    }();
    (void)log;

    zpFuzz::WriteFile(Folder().utf8_string() + "/customdevices.toml", data, size);
    zpClearCustomDevices();
    ReadCustomDevicesFromPath(Folder());

    // A definition that repeats an earlier one's USB IDs is skipped; one that repeats only its
    // product ID is registered, found by its own USB IDs.
    std::set<std::pair<uint32_t, uint32_t>> usbIds;
    for (const zpTProductEntry& row : zpGetCustomDeviceRows())
    {
        const size_t length = strnlen(row.match.productName, sizeof row.match.productName);
        const auto base = static_cast<uint32_t>(row.match.productBaseID);
        if (length == 0 || length >= sizeof row.match.productName ||
            static_cast<uint32_t>(row.match.productID) < 11000 ||
            !(IsFX2Product(base) || IsFX3Product(base) || IsTRXProduct(base)) || row.match.pciDID != 0 ||
            !usbIds.insert({row.match.usbVID, row.match.usbPID}).second)
            std::abort();
    }
    return 0;
}
