#pragma once
// A firmware version as the web service gives it: "<major>.<minor>".

#include <cstdint>
#include <string>

struct FirmwareVersion
{
    int32_t major = 0;
    int32_t minor = 0;

    // "%d.%d".
    std::string ToString() const;
    // Two whole decimal numbers of 32 bits around the first dot; throws std::runtime_error
    // "Invalid firmware version string \"<text>\"" otherwise.
    static FirmwareVersion Parse(const std::string& text);

    bool operator==(const FirmwareVersion&) const = default;
};
