#pragma once
// The fixed numbers of the boards' USB 3.0 protocol, shared by the kinds that speak it (the
// USB 3.0 and the TRX kind).

#include "platform/byteorder.h"
#include "zpTavrelTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zpUsb3
{

// Vendor requests.
constexpr uint8_t REQ_INTERFACE = 0xB0;       // OUT: interface reset; IN: host-interface information
constexpr uint8_t REQ_DEVICE_ID = 0xB1;       // 32-byte identification text
constexpr uint8_t REQ_RESET_PROFILE = 0xB2;   // 4096-byte reset profile of a configuration method
constexpr uint8_t REQ_FIRMWARE_CONFIG = 0xB3; // boot choice and firmware configuration texts
constexpr uint8_t REQ_FLASH_ERASE = 0xB4;     // OUT value 2: erase a system-flash sector; IN: busy
constexpr uint8_t REQ_FLASH_WRITE = 0xB5;
constexpr uint8_t REQ_FLASH_READ = 0xB6;
constexpr uint8_t REQ_BOOT_FLASH_ERASE = 0xB7; // OUT value 2: erase a boot-flash sector; IN: busy
constexpr uint8_t REQ_BOOT_FLASH_WRITE = 0xB8;
constexpr uint8_t REQ_BOOT_FLASH_READ = 0xB9;
constexpr uint8_t REQ_SENSORS = 0xBA;   // 512-byte sensor block
constexpr uint8_t REQ_SETTINGS = 0xBB;  // named device settings
constexpr uint8_t REQ_REGION = 0xBC;    // flash data regions
constexpr uint8_t REQ_CONFIGURE = 0xC0; // OUT value 1 header, value 3 reload; IN status
constexpr uint8_t REQ_HOST_INTERFACE = 0xC1;
constexpr uint8_t REQ_WIRE_INS = 0xC2;
constexpr uint8_t REQ_WIRE_OUTS = 0xC3;
constexpr uint8_t REQ_TRIGGER_IN = 0xC4;
constexpr uint8_t REQ_TRIGGER_OUTS = 0xC5;
constexpr uint8_t REQ_PIPE_COMMAND = 0xC6;
constexpr uint8_t REQ_PIPE_STATUS = 0xC7;
constexpr uint8_t REQ_PIPE_ABORT = 0xC8;
constexpr uint8_t REQ_WRITE_REGISTERS = 0xC9;
constexpr uint8_t REQ_READ_REGISTERS = 0xCA;

// Bulk pipes.
constexpr uint8_t PIPE_CONFIG = 0x01;
constexpr uint8_t PIPE_DATA_OUT = 0x02;
constexpr uint8_t PIPE_DATA_IN = 0x82;

// Results of the USB connection (not device error codes).
constexpr int32_t USB_OK = 0;
constexpr int32_t USB_TIMEOUT = -2;
constexpr int32_t USB_NOT_OPEN = -3;

constexpr size_t WORD_BLOCK_SIZE = 128;
constexpr size_t HOST_INFO_SIZE = 64; // the host-interface information of newer firmware
// The FPGA's host interface answers its request (REQ_HOST_INTERFACE) with this many bytes: the
// marker word, the interface ID and the version byte.
constexpr size_t HOST_INTERFACE_REPLY_SIZE = 64;
// The configuration status byte: the FPGA is done, or still busy; and how often it is polled.
constexpr uint8_t CONFIG_STATUS_DONE = 0x10;
constexpr uint8_t CONFIG_STATUS_BUSY = 0x01;
constexpr uint32_t CONFIG_STATUS_POLL_MS = 10;
constexpr size_t CONFIG_HEADER_SIZE = 4096;

// Pipe transfers are cut into commands of at most this many bytes, each moved in bulk pieces of
// at most 1,024,000 bytes.
constexpr uint32_t MAX_COMMAND_BYTES = 16777200;
constexpr uint32_t MAX_PIECE_BYTES = 1024000;
// The 32-byte pipe command, its operation word and the completion status (byte 8 = 3).
constexpr size_t PIPE_COMMAND_SIZE = 32;
constexpr uint32_t PIPE_OPERATION_READ = 0x0C;
constexpr uint32_t PIPE_OPERATION_WRITE = 0x10;
constexpr uint8_t PIPE_WRITE_TAKEN = 3;
// Register batches: a 256-byte block of at most 64 addresses (reads) or 32 address-data pairs.
constexpr size_t REGISTER_BLOCK_SIZE = 256;
constexpr size_t REGISTER_READ_BATCH = 64;
constexpr size_t REGISTER_WRITE_BATCH = 32;

inline bool InRange(int32_t endpoint, int32_t first, int32_t last)
{
    return endpoint >= first && endpoint <= last;
}

inline bool IsBlockSizeAllowed(int32_t blockSize)
{
    // Powers of two from 16 to 16384, so that blocks fill whole USB packets.
    return blockSize >= 16 && blockSize <= 16384 && (blockSize & (blockSize - 1)) == 0;
}

// The 32-word blocks of wires and triggers: the words in address order, little-endian.
inline void PutWords(uint8_t* out, const zpTEndpointWords& words)
{
    for (size_t i = 0; i < words.size(); ++i)
        zpPutLE32(out + 4 * i, words[i]);
}

inline void GetWords(const uint8_t* in, zpTEndpointWords& words)
{
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = zpGetLE32(in + 4 * i);
}

} // namespace zpUsb3
