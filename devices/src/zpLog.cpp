#include "zpLog.h"
#include "zpLogInternal.h"

#include "platform/lasterror.h"
#include "platform/system.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int32_t kThresholdNotRead = -1;

// Every thread that logs first reads the same environment and stores the same value, so the
// first read needs no lock, only an atomic store.
std::atomic<int32_t> g_threshold{kThresholdNotRead};

// The variable as a decimal number; text that is not a number (or does not fit 32 bits) gives 0.
int32_t ParseThreshold(const std::string& text)
{
    const char* first = text.c_str();
    const char* last = first + text.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
    {
        ++first;
    }
    if (first != last && *first == '+')
    {
        ++first;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first)
    {
        return 0;
    }
    return value;
}

int32_t Threshold()
{
    int32_t threshold = g_threshold.load(std::memory_order_relaxed);
    if (threshold == kThresholdNotRead)
    {
        const auto text = zpPlatform::GetEnvironmentVariable("zpTR_LOGLEVEL");
        threshold = text ? ParseThreshold(*text) : 0;
        g_threshold.store(threshold, std::memory_order_relaxed);
    }
    return threshold;
}

const char* PrefixOf(int32_t level)
{
    switch (level)
    {
    case ZP_LOG_INFO:
        return "INF: ";
    case ZP_LOG_WARNING:
        return "WRN: ";
    case ZP_LOG_ERROR:
        return "ERR: ";
    default:
        return "";
    }
}

// The message formatted from a printf-style format and its arguments.
std::string Format(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
    {
        return {};
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

} // namespace

void zpForgetLogThreshold()
{
    g_threshold.store(kThresholdNotRead);
}

void LogMessage(int32_t level, const char* format, ...)
{
    if (format == nullptr || level < Threshold())
    {
        return;
    }
    std::string line = PrefixOf(level);
    va_list args;
    va_start(args, format);
    line += Format(format, args);
    va_end(args);
    // The format decides, not the output: "%s" with a text ending in a line feed still gets one.
    const size_t length = std::strlen(format);
    if (length != 0 && format[length - 1] != '\n')
    {
        line += '\n';
    }
    // One write per line, so lines of different threads rarely mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string LogSystemError()
{
    std::string text = zpPlatform::GetErrorText(zpPlatform::GetLastError());
    if (text.empty())
    {
        return "unknown error";
    }
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    {
        text.resize(text.size() - 2);
    }
    return text;
}
