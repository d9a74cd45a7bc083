#pragma once
// Reading a file the device layer sends to a device (a bitstream, a firmware image) in one piece.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole file, or nothing when it cannot be opened, is empty, does not fit a signed 32-bit
// length or reads short.
std::optional<std::vector<uint8_t>> zpReadWholeFile(const std::string& fileName);
