/*
 * Turns the groups of a "firmware.toml" into writes to a device. FirmwareUpdate::Execute parses
 * the file, sends a configuration block and then an image for each firmware group present, and
 * ends with the bootloader. ConfigurationGroup fetches and validates the values, throwing
 * std::runtime_error, while nonzero device results become Device::Exception. Device progress
 * passes through OnDeviceProgress to a CombinedProgressLogger, which scales it and hands it to the
 * command, itself a logger that forwards to the caller's target. CheckImagesInsideDirectory looks
 * up the same groups without a device, so it can run beforehand.
 */
#include "zpFactory/programminglib.h"

#include "platform/tomlfile.h"
#include "zpCTavrel.h"
#include "zpFactory/tempbundle.h"

#include <wx/debug.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zpFactory
{

namespace
{

constexpr int kLogLevel = 4;
constexpr size_t kLogBufferSize = 1024;
constexpr size_t kLogBufferMax = 1048576;
// firmware.toml names a handful of images and texts; a larger file is no firmware description.
constexpr size_t kConfigurationFileLimit = 1024 * 1024;

// Declared apart from its definition because GCC takes no attribute after the parameter list of a
// definition.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It works on a copy because vsnprintf uses up the argument
    // list, which the second pass needs again.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count means a formatting error and gives an empty text. Otherwise "abc" has n =
    // 3, and the second pass is told 4 bytes: its terminator lands on the null the string already
    // keeps past its end.
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

} // namespace

Logger::~Logger() = default;

void Logger::Log(const char* format, ...)
{
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    // The count leaves out the terminator, so 1023 characters still fit the stack buffer and 1024
    // go to the loop below.
    if (n >= 0 && static_cast<size_t>(n) < sizeof buffer)
    {
        va_end(args);
        DoLog(kLogLevel, buffer);
        return;
    }
    // A longer line: twice the room each round, giving up beyond the largest buffer.
    for (size_t size = 2 * kLogBufferSize;; size *= 2)
    {
        std::vector<char> bigger(size);
        va_copy(copy, args);
        const int m = std::vsnprintf(bigger.data(), size, format, copy);
        va_end(copy);
        if (m >= 0 && static_cast<size_t>(m) < size)
        {
            va_end(args);
            DoLog(kLogLevel, bigger.data());
            return;
        }
        // The limit is tested after an attempt has failed, so the sizes run 2048, 4096 and so on
        // up to 2097152; a line too long even for that is dropped without a call to DoLog.
        if (m < 0 || size > kLogBufferMax)
            break;
    }
    va_end(args);
}

void DelegateLogger::DoLog(int level, const char* text)
{
    if (m_target)
        m_target->DoLog(level, text);
}

void DelegateLogger::DoUpdateProgress(int percent, const char* message)
{
    if (m_target)
        m_target->DoUpdateProgress(percent, message);
}

namespace Private
{

CombinedProgressLogger::CombinedProgressLogger(Logger* target, unsigned numSteps, unsigned stepWeight)
    : DelegateLogger(target), m_numSteps(numSteps), m_stepWeight(stepWeight)
{
}

CombinedProgressLogger::~CombinedProgressLogger()
{
    // An exception that leaves Execute skips the remaining steps, so the count is checked only
    // when no unwinding is in progress.
    if (std::uncaught_exceptions() == 0)
        wxASSERT_MSG(m_curStep == m_numSteps,
                     "Not enough calls to UseForStep() or ctor numSteps is too high");
}

void CombinedProgressLogger::UseForStep()
{
    // Steps count from 1; 0 means that none has begun, which DoUpdateProgress asserts against.
    ++m_curStep;
    wxASSERT_MSG(m_curStep <= m_numSteps, "Too many calls to UseForStep() or ctor numSteps is too low");
}

void CombinedProgressLogger::DoUpdateProgress(int percent, const char* message)
{
    wxASSERT_MSG(m_curStep != 0, "UseForStep() must be called before using this object");
    // Three steps of 33 would end at 99, so the end of the last step is reported as 100 directly.
    if (percent == 100 && m_curStep == m_numSteps)
    {
        DelegateLogger::DoUpdateProgress(100, message);
        return;
    }
    const uint32_t p = static_cast<uint32_t>(percent);
    // With a weight of 33, step 2 at 50 percent gives 33 + 33 * 50 / 100 = 33 + 16 = 49. The
    // division comes last because p / 100 alone would be 0 for anything below 100.
    const uint32_t overall = (m_curStep - 1) * m_stepWeight + m_stepWeight * p / 100;
    DelegateLogger::DoUpdateProgress(static_cast<int>(overall), message);
}

} // namespace Private

namespace Device
{

Exception::~Exception() = default;

} // namespace Device

namespace Programming
{

namespace
{

constexpr const char* kConfigurationFileName = "firmware.toml";
constexpr uint32_t kDeviceIdNumber = 255;
constexpr uint16_t kMaxUsbId = 0xFFFF;
// One byte less than the array, for the terminator that CopyText writes.
constexpr size_t kMaxDeviceId = sizeof(FWCfg::DeviceID) - 1;
// Taken from Product but used for Manufacturer and Firmware too, so neither of those arrays may be
// smaller than Product.
constexpr size_t kMaxText = sizeof(FWCfg::Product) - 1;

// One row for each firmware group. The name yields both the group, as in "factory_firmware", and
// the log texts; the index goes to SetFirmwareConfiguration and the region to ProgramFirmwareFile
// and RegionCapacity.
struct FirmwareKind
{
    const char* name;
    int32_t configurationIndex;
    int32_t region;
};
// The order of the rows is the order of programming. Execute recognizes the running firmware by
// its index 1, and a further row would also need a further step in Execute's progress logger.
constexpr FirmwareKind kFirmwareKinds[] = {{"factory", 0, 2}, {"running", 1, 3}};
constexpr int32_t kBootloaderRegion = 1;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A base-16 number filling the whole text (leading blanks, a sign and "0x" allowed) that fits
// a signed 32-bit number.
std::optional<int64_t> ParseHex(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The prefix is skipped only when a hexadecimal digit follows. A bare "0x" therefore stays in
    // the text, and the loop refuses it at the "x".
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && HexDigit(text[i + 2]) >= 0)
        i += 2;
    // Reached by an empty text, by blanks alone and by a sign with nothing after it.
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
        // Checking after each digit keeps a long text from overflowing the 64-bit value. The one
        // extra unit lets "-80000000" through, which is INT32_MIN; the same digits without the
        // sign are refused below.
        if (value > int64_t{INT32_MAX} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return value;
}

// The array's size is unknown here, so the caller must have limited the text first, as GetText
// does; the extra byte copied is the terminator.
void CopyText(char* into, const std::string& text)
{
    std::memcpy(into, text.c_str(), text.size() + 1);
}

std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// The context must be the CombinedProgressLogger that Execute passes along with this callback,
// since the cast from void* cannot check it.
void OnDeviceProgress(int32_t total, int32_t done, void* context)
{
    // A total of 0 would divide by zero below. For a total of 2000 with 500 done, the step's
    // progress is 25.
    if (total <= 0)
        return;
    static_cast<Private::CombinedProgressLogger*>(context)->DoUpdateProgress(done * 100 / total, nullptr);
}

} // namespace

ConfigurationFile::ConfigurationFile(const wxFileName& directory, const wxString& name)
    : m_directory(directory.GetPath(wxPATH_GET_VOLUME))
{
    wxFileName file(directory.GetPath(wxPATH_GET_VOLUME), name);
    // Only m_path is made absolute, for reading and for error messages; m_directory stays as the
    // caller gave it, and GetPath resolves relative image names against it.
    file.MakeAbsolute();
    m_path = Utf8(file.GetFullPath());
    m_document = zpPlatform::ReadTomlFile(m_path, kConfigurationFileLimit);
}

std::optional<ConfigurationGroup> ConfigurationFile::FindGroup(const std::string& name) const
{
    if (!m_document.is_table())
        return std::nullopt;
    const auto& root = m_document.as_table();
    const auto found = root.find(name);
    if (found == root.end() || !found->second.is_table())
        return std::nullopt;
    // The group takes its own copy of the table but keeps a reference to this file, so the file
    // must outlive the groups found in it.
    return ConfigurationGroup(*this, name, found->second);
}

ConfigurationGroup::ConfigurationGroup(const ConfigurationFile& file, std::string name, toml::value table)
    : m_file(file), m_name(std::move(name)), m_table(std::move(table))
{
}

void ConfigurationGroup::Fail(const std::string& text, const toml::value* at) const
{
    // A missing key has no place of its own: the group's header stands for it.
    const size_t line = (at ? at : &m_table)->location().line();
    throw std::runtime_error(text + Format(" in the group \"%s\" at line %zu", m_name.c_str(), line) +
                             Format(" in the configuration file \"%s\".", m_file.GetPath().c_str()));
}

// The reference points into this group's own table and is good only as long as the group.
const toml::value& ConfigurationGroup::Find(const std::string& key) const
{
    const auto& table = m_table.as_table();
    const auto found = table.find(key);
    if (found == table.end())
        Fail(Format("Required key \"%s\" not found", key.c_str()));
    // Fail never returns, so the iterator is valid here.
    return found->second;
}

std::string ConfigurationGroup::GetString(const std::string& key) const
{
    const toml::value& value = Find(key);
    if (!value.is_string())
        Fail(Format("Key \"%s\" must be a string.", key.c_str()), &value);
    return value.as_string().str;
}

std::string ConfigurationGroup::GetText(const std::string& key, size_t maxBytes) const
{
    std::string text = GetString(key);
    // The size counts bytes, not letters: an accented letter of two UTF-8 bytes counts twice. A
    // text of 13 bytes with a limit of 10 is reported as too long by 3.
    if (text.size() > maxBytes)
        Fail(Format("Value \"%s\" of the key \"%s\" is too long by %d characters.", text.c_str(), key.c_str(),
                    static_cast<int>(text.size() - maxBytes)),
             &Find(key));
    return text;
}

wxFileName ConfigurationGroup::GetPath(const std::string& key) const
{
    wxFileName path(wxString::FromUTF8(GetString(key)));
    // With the file in /fw/x, "../a.img" becomes /fw/a.img. Absolute names and names that lead out
    // of the directory are accepted here; for a bundle, CheckBundleImage is the one to refuse
    // them.
    if (!path.IsAbsolute())
        path.MakeAbsolute(m_file.GetDirectory());
    path.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return path;
}

// An integer is taken as written, while a string is read as hexadecimal with or without "0x": the
// integer 1234 stays 1234, but the string "1234" gives 0x1234, which is 4660.
uint16_t ConfigurationGroup::GetUsbId(const std::string& key) const
{
    const toml::value& value = Find(key);
    int64_t number = 0;
    if (value.is_integer())
        number = value.as_integer();
    else if (value.is_string())
    {
        const std::optional<int64_t> parsed = ParseHex(value.as_string().str);
        if (!parsed)
            Fail(Format("Value of the key \"%s\" doesn't contain a valid hexadecimal integer.", key.c_str()),
                 &value);
        number = *parsed;
    }
    else
        Fail(Format("Key \"%s\" must be an integer.", key.c_str()), &value);
    // Both forms meet here. ParseHex lets negative and larger numbers through, so "-1" and "10000"
    // are refused at this point and the cast below loses nothing.
    if (number < 0 || number > kMaxUsbId)
        Fail(Format("Value %lld of the key \"%s\" is out of range (0..%x).", static_cast<long long>(number),
                    key.c_str(), unsigned{kMaxUsbId}),
             &value);
    return static_cast<uint16_t>(number);
}

// All six keys are required. The first missing or invalid one throws out of the function, so a
// partly filled block never reaches the caller.
FWCfg ReadFirmwareConfiguration(const ConfigurationGroup& group)
{
    FWCfg cfg;
    cfg.Marker = FWCfg::MarkerValue;
    cfg.DeviceIDNumber = kDeviceIdNumber;
    cfg.VID = group.GetUsbId("vid");
    cfg.PID = group.GetUsbId("pid");
    CopyText(cfg.DeviceID, group.GetText("device_id", kMaxDeviceId));
    CopyText(cfg.Product, group.GetText("product_name", kMaxText));
    CopyText(cfg.Manufacturer, group.GetText("manufacturer_name", kMaxText));
    CopyText(cfg.Firmware, group.GetText("firmware_string", kMaxText));
    return cfg;
}

namespace
{

// The image a key of a bundle's group names: a regular file inside the bundle's folder, not
// empty and no longer than the flash region it goes to.
void CheckBundleImage(const ConfigurationGroup& group, const char* key, int32_t region)
{
    const std::string path = group.GetString(key);
    // Kept for the error messages, so that they give the line of this key rather than that of the
    // group's header.
    const toml::value& at = group.Find(key);
    const std::optional<std::string> inside = ResolveInsideFolder(path);
    if (!inside)
        group.Fail(
            Format("The path \"%s\" of the key \"%s\" leads outside the update bundle.", path.c_str(), key),
            &at);
    const std::filesystem::path file =
        std::filesystem::path(group.GetFile().GetDirectory().utf8_string()) / *inside;
    // With an error code the lookup does not throw filesystem_error: a failed one yields a status
    // that exists() counts as absent, so it ends in the "missing" message.
    std::error_code error;
    // A link is not followed: the bundle's own files are what the update may read.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (!std::filesystem::exists(status))
        group.Fail(Format("The image \"%s\" of the key \"%s\" is missing from the update bundle.",
                          path.c_str(), key),
                   &at);
    if (!std::filesystem::is_regular_file(status))
        group.Fail(Format("The image \"%s\" of the key \"%s\" is not a file.", path.c_str(), key), &at);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        group.Fail(Format("The image \"%s\" of the key \"%s\" cannot be read.", path.c_str(), key), &at);
    if (size == 0)
        group.Fail(Format("The image \"%s\" of the key \"%s\" is empty.", path.c_str(), key), &at);
    const uint32_t capacity = zpCUsb3Tavrel::RegionCapacity(region);
    // An image of exactly the region's size is accepted.
    if (size > capacity)
        group.Fail(Format("The image \"%s\" of the key \"%s\" holds %ju bytes, more than the %u bytes of its "
                          "flash region.",
                          path.c_str(), key, size, capacity),
                   &at);
}

} // namespace

// A group that is absent passes, just as Execute skips it. Both walk the same table of kinds, so
// an image is measured against the region it would be written to.
void CheckImagesInsideDirectory(const wxFileName& directory)
{
    const ConfigurationFile file(directory, kConfigurationFileName);
    for (const FirmwareKind& kind : kFirmwareKinds)
    {
        if (const std::optional<ConfigurationGroup> group =
                file.FindGroup(std::string(kind.name) + "_firmware"))
            CheckBundleImage(*group, "fx3_firmware", kind.region);
    }
    if (const std::optional<ConfigurationGroup> group = file.FindGroup("bootloader"))
        CheckBundleImage(*group, "fx3_bootloader", kBootloaderRegion);
}

// The device and the string are kept as plain pointers and not owned, so both must stay valid
// until Execute has returned.
FirmwareUpdate::FirmwareUpdate(Logger& target, zpCTavrel* device, const wxFileName& directory,
                               std::string* runningFirmwareString)
    : Command(target), m_device(device), m_directory(directory),
      m_runningFirmwareString(runningFirmwareString)
{
}

void FirmwareUpdate::Execute()
{
    // Three steps: the two firmware kinds and the bootloader. Each path that returns normally must
    // call UseForStep for all three, or the logger's destructor asserts.
    Private::CombinedProgressLogger progress(this, 3, 33);

    // A null device and one without a USB 3.0 implementation end in the same exception, before the
    // file is even opened.
    zpCUsb3Tavrel* usb3 = m_device ? m_device->GetUsb3Implementation() : nullptr;
    if (!usb3)
        throw Device::Exception("Can't program firmware for a non-USB3 device.", 0);

    const ConfigurationFile file(m_directory, kConfigurationFileName);

    for (const FirmwareKind& kind : kFirmwareKinds)
    {
        const std::string name = kind.name;
        const std::optional<ConfigurationGroup> group = file.FindGroup(name + "_firmware");
        if (!group)
        {
            // An absent group still uses up its step: without a factory group the progress goes
            // straight to 33.
            progress.UseForStep();
            progress.DoUpdateProgress(100, nullptr);
            continue;
        }
        // The block and the image path are read before the first write of this group, so a bad key
        // stops the update with this group's configuration and image not yet sent.
        const FWCfg cfg = ReadFirmwareConfiguration(*group);
        // Handed over before programming, so the caller has the text even if a later step throws.
        // strnlen keeps the read within the array.
        if (kind.configurationIndex == 1 && m_runningFirmwareString)
            *m_runningFirmwareString = std::string(cfg.Firmware, strnlen(cfg.Firmware, sizeof cfg.Firmware));
        progress.UseForStep();
        const std::string image = Utf8(group->GetPath("fx3_firmware").GetFullPath());

        // The message is a temporary that dies when this statement ends, so a Logger that needs it
        // later must copy it.
        progress.DoUpdateProgress(0, ("Programming " + name + " firmware").c_str());
        Log("FWCfg.VID = 0x%04X", cfg.VID);
        Log("FWCfg.PID = 0x%04X", cfg.PID);
        Log("FWCfg.Manufacturer = %s", cfg.Manufacturer);
        Log("FWCfg.Product = %s", cfg.Product);
        Log("FWCfg.Firmware = %s", cfg.Firmware);
        Log("FWCfg.DeviceID = %s", cfg.DeviceID);
        Log("FWCfg.DeviceID = %d", static_cast<int>(cfg.DeviceIDNumber));
        Log("Programming %s configuration", kind.name);
        if (const int32_t code = usb3->SetFirmwareConfiguration(kind.configurationIndex, cfg); code != 0)
            throw Device::Exception("Failed to program " + name + " configuration", code);
        Log("Programming %s firmware", kind.name);
        if (const int32_t code = usb3->ProgramFirmwareFile(image, kind.region, &OnDeviceProgress, &progress);
            code != 0)
            throw Device::Exception("Failed to program " + name + " firmware", code);
        progress.DoUpdateProgress(100, nullptr);
    }

    const std::optional<ConfigurationGroup> bootloader = file.FindGroup("bootloader");
    // Counted before the test for the group, so that an update without a bootloader also reaches
    // the third step and ends at 100.
    progress.UseForStep();
    if (!bootloader)
    {
        progress.DoUpdateProgress(100, nullptr);
        return;
    }
    const std::string image = Utf8(bootloader->GetPath("fx3_bootloader").GetFullPath());
    progress.DoUpdateProgress(0, "Programming firmware bootloader");
    BootFirmwareChoice choice;
    choice.firmware = 1;
    // A failure here throws before the bootloader image is sent.
    if (const int32_t code = usb3->SetBootFirmware(choice); code != 0)
        throw Device::Exception("Failed to setup boot subsector", code);
    if (const int32_t code =
            usb3->ProgramFirmwareFile(image, kBootloaderRegion, &OnDeviceProgress, &progress);
        code != 0)
        throw Device::Exception("Failed to program firmware bootloader", code);
    progress.DoUpdateProgress(100, nullptr);
}

} // namespace Programming

} // namespace zpFactory
