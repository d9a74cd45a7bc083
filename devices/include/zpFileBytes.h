#pragma once
// Reading a file the device layer sends to a device (a bitstream, a firmware image) in one piece.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Larger than the bitstream of any FPGA these boards carry and than any flash region.
constexpr size_t ZP_DEVICE_FILE_LIMIT = 256 * 1024 * 1024;

// The whole file, or nothing when it cannot be opened or read, is not a regular file, is empty or
// is larger than ZP_DEVICE_FILE_LIMIT; then `problem`, when given, says why (the system's text, or
// what is wrong with the file).
std::optional<std::vector<uint8_t>> zpReadWholeFile(const std::string& fileName,
                                                    std::string* problem = nullptr);
