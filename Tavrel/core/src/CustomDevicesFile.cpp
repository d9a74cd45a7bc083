#include "CustomDevicesFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "AppPaths.h"
#include "platform/tomlfile.h"
#include "zpCTavrel.h"
#include "zpCustomDevices.h"
#include "zpProductTables.h"

namespace
{

using Value = zpPlatform::OrderedTomlValue;
using Table = Value::table_type;

const char kFileName[] = "customdevices.toml";
constexpr uint32_t kOemStart = 11000;
// Some thousands of definitions; a larger file is no definitions file.
constexpr size_t kFileLimit = 1024 * 1024;

// A broken rule of one definition; ends the reading of its file.
class ParseException
{
public:
    explicit ParseException(const wxString& message) : m_message(message) {}
    const wxString& Message() const { return m_message; }

private:
    wxString m_message;
};

// A file that cannot be read as a whole (not an array of tables where one is required): reported
// as the reader's own failures are.
class FileException
{
public:
    explicit FileException(const std::string& reason) : m_reason(reason) {}
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_reason;
};

wxString Text(const std::string& utf8)
{
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

using Handler = std::function<void(const std::string& key, const Value& value)>;
using Entry = std::pair<const char*, Handler>;

// Reads every key of the table through its handler; a key no handler takes is an error, and so
// is a listed key that is absent (the first in byte order is named).
void ReadEntries(const Table& table, const std::vector<Entry>& entries, const Handler& others = {})
{
    std::set<std::string> missing;
    for (const Entry& entry : entries)
        missing.insert(entry.first);
    for (const auto& [key, value] : table)
    {
        bool handled = false;
        for (const Entry& entry : entries)
        {
            if (key == entry.first)
            {
                entry.second(key, value);
                missing.erase(key);
                handled = true;
                break;
            }
        }
        if (handled)
            continue;
        if (!others)
            throw ParseException(wxString::Format("unknown entry \"%s\"", Text(key)));
        others(key, value);
    }
    if (!missing.empty())
        throw ParseException(wxString::Format("required entry \"%s\" not specified", Text(*missing.begin())));
}

uint32_t ReadNumber(const std::string& key, const Value& value)
{
    int64_t number = 0;
    if (value.is_integer())
        number = value.as_integer();
    else if (value.is_string())
    {
        const std::string& text = value.as_string().str;
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        const long long parsed = std::strtoll(begin, &end, 0);
        if (end == begin)
            throw ParseException(
                wxString::Format("entry \"%s\" should be a number, but is \"%s\"", Text(key), Text(text)));
        if (errno == ERANGE)
            throw ParseException(
                wxString::Format("numeric entry \"%s\" value \"%s\" is out of range", Text(key), Text(text)));
        // Compared with the end of the whole text: a NUL inside it must not end the number.
        if (end != begin + text.size())
            throw ParseException(wxString::Format("entry \"%s\" should contain only a number, but is \"%s\"",
                                                  Text(key), Text(text)));
        number = parsed;
    }
    else
        throw ParseException(
            wxString::Format("entry \"%s\" should be a number or hexadecimal string", Text(key)));

    if (static_cast<uint64_t>(number) > UINT32_MAX)
        throw ParseException(wxString::Format("value of entry \"%s\" should be in 0..%lu range, but is %lld",
                                              Text(key), static_cast<unsigned long>(UINT32_MAX),
                                              static_cast<long long>(number)));
    return static_cast<uint32_t>(number);
}

bool ReadBoolean(const std::string& key, const Value& value)
{
    if (!value.is_boolean())
        throw ParseException(wxString::Format("entry \"%s\" should be a boolean", Text(key)));
    return value.as_boolean();
}

zpTFlashLayout ReadFlashLayout(const std::string& key, const Value& value)
{
    if (!value.is_table())
        throw ParseException(wxString::Format("\"%s\" must be a group", Text(key)));
    zpTFlashLayout layout{};
    auto into = [](uint32_t& field)
    { return [&field](const std::string& k, const Value& v) { field = ReadNumber(k, v); }; };
    ReadEntries(value.as_table(), {{"sectorCount", into(layout.sectorCount)},
                                   {"sectorSize", into(layout.sectorSize)},
                                   {"pageSize", into(layout.pageSize)},
                                   {"minUserSector", into(layout.minUserSector)},
                                   {"maxUserSector", into(layout.maxUserSector)}});
    return layout;
}

void SetName(zpTDeviceMatchInfo& match, const Value& value)
{
    if (!value.is_string())
        throw ParseException("custom device name must be a string");
    const std::string& name = value.as_string().str;
    if (name.empty())
        throw ParseException("custom device name can't be empty");
    if (name.size() >= sizeof match.productName)
        throw ParseException(wxString::Format("custom device name must be at most %d characters",
                                              static_cast<int>(sizeof match.productName - 1)));
    std::memcpy(match.productName, name.data(), name.size());
}

bool IsProductIDDefined(uint32_t productID)
{
    for (const zpTProductEntry& row : zpGetCustomDeviceRows())
        if (static_cast<uint32_t>(row.match.productID) == productID)
            return true;
    return false;
}

// The board model that already answers to these USB IDs: a built-in board or a custom device
// registered before. Bare controllers do not count, since a custom device is how one of them is
// opened; nor does vendor ID 0, which keeps a definition off the USB tables.
std::optional<std::string> ModelWithUsbIds(uint32_t vendorID, uint32_t productID)
{
    if (vendorID == 0)
        return std::nullopt;
    const std::vector<zpTProductEntry> custom = zpGetCustomDeviceRows();
    for (std::span<const zpTProductEntry> rows :
         {FX2Products(), FX3Products(), TRXBuiltInProducts(), std::span<const zpTProductEntry>(custom)})
        for (const zpTProductEntry& row : rows)
            if (row.kind != ZP_PRODUCT_ENTRY_LOOKUP_ONLY && row.match.usbVID == vendorID &&
                row.match.usbPID == productID)
                return std::string(row.match.productName);
    return std::nullopt;
}

// Why a valid definition would list a board twice (once per row with its USB IDs, and by the
// kind of each row's base model) or under the earlier model's name: lookups and opening take the
// first model with the USB IDs. Nothing when it can be registered.
std::optional<wxString> UsbIdsOfEarlier(const zpTDeviceMatchInfo& match)
{
    if (const std::optional<std::string> other = ModelWithUsbIds(match.usbVID, match.usbPID))
        return wxString::Format("custom device \"%s\" has the USB IDs 0x%04x:0x%04x of \"%s\"",
                                Text(match.productName), match.usbVID, match.usbPID, Text(*other));
    return std::nullopt;
}

void ReadDefinition(const Table& table, const wxString& fullPath)
{
    zpTDeviceMatchInfo match{};
    zpTDeviceInfo overrides{};
    std::optional<Table> overrideTable;
    uint32_t baseID = 0;
    uint32_t productID = 0;

    ReadEntries(table,
                {{"name", [&](const std::string&, const Value& v) { SetName(match, v); }},
                 {"baseID",
                  [&](const std::string& k, const Value& v)
                  {
                      baseID = ReadNumber(k, v);
                      if (!IsFX2Product(baseID) && !IsFX3Product(baseID) && !IsTRXProduct(baseID))
                          throw ParseException(wxString::Format(
                              "custom device base product ID must be a valid zpEProduct, but is %u", baseID));
                  }},
                 {"productID",
                  [&](const std::string& k, const Value& v)
                  {
                      productID = ReadNumber(k, v);
                      if (productID < kOemStart)
                          throw ParseException(wxString::Format(
                              "custom device product ID must be >= %u, but is %u", kOemStart, productID));
                  }},
                 {"usbPID", [&](const std::string& k, const Value& v) { match.usbPID = ReadNumber(k, v); }},
                 {"usbVID", [&](const std::string& k, const Value& v) { match.usbVID = ReadNumber(k, v); }}},
                [&](const std::string& key, const Value& value)
                {
                    if (key != "override")
                        throw ParseException(wxString::Format("unknown entry \"%s\"", Text(key)));
                    if (!value.is_table())
                        throw ParseException("\"override\" must be a group");
                    overrideTable = value.as_table();
                });

    if (overrideTable)
    {
        if (IsFX2Product(baseID))
            ReadEntries(*overrideTable, {{"isPLL22150Supported", [&](const std::string& k, const Value& v)
                                          { overrides.isPLL22150Supported = ReadBoolean(k, v); }},
                                         {"isPLL22393Supported", [&](const std::string& k, const Value& v)
                                          { overrides.isPLL22393Supported = ReadBoolean(k, v); }},
                                         {"flashFPGA", [&](const std::string& k, const Value& v)
                                          { overrides.flashFPGA = ReadFlashLayout(k, v); }}});
        else if (IsFX3Product(baseID))
            ReadEntries(*overrideTable, {{"flashFPGA", [&](const std::string& k, const Value& v)
                                          { overrides.flashFPGA = ReadFlashLayout(k, v); }},
                                         {"flashSystem", [&](const std::string& k, const Value& v)
                                          { overrides.flashSystem = ReadFlashLayout(k, v); }}});
        else
            throw ParseException(
                wxString::Format("overrides can't be used for unknown product \"%u\"", baseID));
    }

    // Not a fault of the file: the definitions after it are still read.
    if (const std::optional<wxString> repeat = UsbIdsOfEarlier(match))
    {
        wxLogWarning("In custom device definitions file \"%s\": %s; the earlier definition wins and this "
                     "one is skipped.",
                     fullPath, *repeat);
        return;
    }
    // Registered: its board is found by its own USB IDs, while the name and overrides looked up by
    // the product ID are the earlier definition's.
    if (IsProductIDDefined(productID))
        wxLogWarning("In custom device definitions file \"%s\": custom device product ID %u is already "
                     "defined; the earlier definition wins every lookup by product ID.",
                     fullPath, productID);
    // Registered all the same, as the file asks; but a board reports 16-bit IDs only.
    if (match.usbVID > 0xFFFF || match.usbPID > 0xFFFF)
        wxLogWarning("In custom device definitions file \"%s\": custom device \"%s\" has the USB IDs "
                     "0x%04x:0x%04x, of which one passes 0xFFFF; no board can match it.",
                     fullPath, Text(match.productName), match.usbVID, match.usbPID);

    match.productBaseID = static_cast<int32_t>(baseID);
    match.productID = static_cast<int32_t>(productID);
    match.pciDID = 0;
    zpCTavrel::AddCustomDevice(match, overrideTable ? &overrides : nullptr);
}

void ReadDefinitionsFile(const std::string& path, const wxString& fullPath)
{
    const Value file = zpPlatform::ReadOrderedTomlFile(path, kFileLimit);

    std::vector<Table> definitions;
    for (const auto& [key, value] : file.as_table())
    {
        if (key != "custom_device")
            throw ParseException(wxString::Format("unknown entry \"%s\"", Text(key)));
        if (!value.is_array())
            throw ParseException(wxString::Format("\"%s\" must be a group array", Text(key)));
        size_t position = 0;
        for (const Value& element : value.as_array())
        {
            ++position;
            if (!element.is_table())
                throw FileException("element " + std::to_string(position) + " of \"" + key +
                                    "\" is not a table");
            definitions.push_back(element.as_table());
        }
    }
    for (const Table& definition : definitions)
        ReadDefinition(definition, fullPath);
}

} // namespace

void ReadCustomDevicesFromPath(const wxString& directory)
{
    const wxString fullPath = wxFileName(directory, kFileName).GetFullPath();
    const std::string path = fullPath.utf8_string();
    std::error_code error;
    // Anything at the path counts, a dangling link included: only "nothing there" is silent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return;
    try
    {
        ReadDefinitionsFile(path, fullPath);
    }
    catch (const zpPlatform::TomlFileError& e)
    {
        wxLogWarning("Failed to parse custom device definitions file %s: %s.", fullPath, Text(e.Reason()));
    }
    catch (const FileException& e)
    {
        wxLogWarning("Failed to parse custom device definitions file %s: %s.", fullPath, Text(e.Reason()));
    }
    catch (const ParseException& e)
    {
        wxLogWarning("Error in custom device definitions file \"%s\": %s.", fullPath, e.Message());
    }
}

void ReadCustomDevices()
{
    ReadCustomDevicesFromPath(GetUserDataDirectory());
    ReadCustomDevicesFromPath(GetProgramDirectory());
}
