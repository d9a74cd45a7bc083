#pragma once
// The device layer's diagnostic log on standard error, shared with the script worker.
// A line is written when its level reaches the threshold taken from the environment variable
// zpTR_LOGLEVEL (0, every line, when it is not set).

#include <cstdint>
#include <string>

constexpr int32_t ZP_LOG_INFO = 10;    // prefix "INF: "
constexpr int32_t ZP_LOG_WARNING = 20; // prefix "WRN: "
constexpr int32_t ZP_LOG_ERROR = 30;   // prefix "ERR: "

// Writes one formatted message of that level; other levels print without a prefix. A line feed
// is added when the format does not end with one. Safe to call from any thread.
void LogMessage(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text of the calling thread's last operating-system error; "unknown error" when the system
// has none.
std::string LogSystemError();
