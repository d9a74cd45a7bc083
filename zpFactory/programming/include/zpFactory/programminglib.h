#pragma once
// The firmware programming library: writes the firmware directory described by its
// "firmware.toml" (factory firmware, running firmware, bootloader) into a USB 3.0 device. It
// reports log lines and progress through a Logger, device failures as Device::Exception and
// errors of the file as std::runtime_error naming the group, the line and the file.
//
// Everything runs on the caller's thread; the caller holds the device lock around Execute.

#include <toml.hpp>

#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "zpCUsb3Tavrel.h"

class zpCTavrel;

namespace zpFactory
{

// The sink of the library's log lines and progress.
class Logger
{
public:
    virtual void DoLog(int level, const char* text) = 0;
    // Progress 0 to 100; `message` may be null.
    virtual void DoUpdateProgress(int percent, const char* message) = 0;
    virtual ~Logger();

    // A printf-style line at level 4.
    void Log(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};

// Passes everything to its target (not owned; none: drops everything).
class DelegateLogger : public Logger
{
public:
    explicit DelegateLogger(Logger* target) : m_target(target) {}
    void DoLog(int level, const char* text) override;
    void DoUpdateProgress(int percent, const char* message) override;

private:
    Logger* m_target;
};

namespace Private
{

// Spreads `numSteps` consecutive steps of `stepWeight` percent each over one 0-to-100 scale;
// the last step's 100 % is passed on as 100.
class CombinedProgressLogger : private DelegateLogger
{
public:
    CombinedProgressLogger(Logger* target, unsigned numSteps, unsigned stepWeight);
    ~CombinedProgressLogger() override;

    // Moves to the next step.
    void UseForStep();
    using DelegateLogger::DoLog;
    // The progress of the current step.
    void DoUpdateProgress(int percent, const char* message) override;

private:
    uint32_t m_numSteps;
    uint32_t m_stepWeight;
    uint32_t m_curStep = 0;
};

} // namespace Private

namespace Device
{

// A device failure: the message and the device's result code (0 when the library refused).
class Exception : public std::exception
{
public:
    Exception(std::string message, int code) : m_message(std::move(message)), m_code(code) {}
    ~Exception() override;
    const char* what() const noexcept override { return m_message.c_str(); }
    int GetCode() const { return m_code; }

private:
    std::string m_message;
    int32_t m_code;
};

} // namespace Device

namespace Programming
{

class ConfigurationGroup;

// One TOML file of a firmware directory.
class ConfigurationFile
{
public:
    // Reads and parses <directory>/<name>; the TOML reader's errors pass through.
    ConfigurationFile(const wxFileName& directory, const wxString& name);

    // The top-level table of that name; none when it is absent or not a table.
    std::optional<ConfigurationGroup> FindGroup(const std::string& name) const;

    const wxString& GetDirectory() const { return m_directory; }
    const std::string& GetPath() const { return m_path; }

private:
    wxString m_directory;
    std::string m_path; // UTF-8
    toml::value m_document;
};

class ConfigurationGroup
{
public:
    ConfigurationGroup(const ConfigurationFile& file, std::string name, toml::value table);

    const ConfigurationFile& GetFile() const { return m_file; }
    const std::string& GetName() const { return m_name; }
    std::string GetString(const std::string& key) const;
    // The string as a path; a relative one is taken against the file's directory, with "." and
    // ".." resolved.
    wxFileName GetPath(const std::string& key) const;
    // An integer, or a string holding a hexadecimal number, in 0 to 0xFFFF.
    uint16_t GetUsbId(const std::string& key) const;
    // A string of at most `maxBytes` bytes.
    std::string GetText(const std::string& key, size_t maxBytes) const;

    // The value of a key; std::runtime_error when it is missing.
    const toml::value& Find(const std::string& key) const;
    // std::runtime_error with `text` completed by the group, the line and the file.
    [[noreturn]] void Fail(const std::string& text, const toml::value* at = nullptr) const;

private:
    const ConfigurationFile& m_file;
    std::string m_name;
    toml::value m_table;
};

// The configuration block of one firmware group: vid, pid and the four texts.
FWCfg ReadFirmwareConfiguration(const ConfigurationGroup& group);

// For a firmware directory extracted from a downloaded bundle, before the device is locked:
// std::runtime_error (completed with the group, the line and the file) when an image that its
// "firmware.toml" names is absolute or leaves the directory (so that a bundle cannot make the
// update read any other file), is missing, is not a regular file, is empty or is longer than its
// flash region, so that such a bundle is refused before anything is written to the device.
void CheckImagesInsideDirectory(const wxFileName& directory);

// A unit of work executed on a device, logging through its target.
class Command : protected DelegateLogger
{
public:
    explicit Command(Logger& target) : DelegateLogger(&target) {}
    virtual void Execute() = 0;
};

// Programs the factory firmware, the running firmware and the bootloader that "firmware.toml"
// of `directory` names, in that order. `runningFirmwareString` (may be null) receives the
// running firmware's text as soon as its group has been read.
class FirmwareUpdate : public Command
{
public:
    FirmwareUpdate(Logger& target, zpCTavrel* device, const wxFileName& directory,
                   std::string* runningFirmwareString);
    void Execute() override;

private:
    zpCTavrel* m_device;
    wxFileName m_directory;
    std::string* m_runningFirmwareString;
};

} // namespace Programming

} // namespace zpFactory
