#pragma once
// The transfer of a file pipe: a whole file sent to a pipe-in endpoint, or a number of bytes read
// from a pipe-out endpoint into a file, in chunks, framed by optional trigger-in pulses. It runs
// with the file open and the device locked; every failure is logged at error level.

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <vector>

class zpCTavrel;

struct zpFilePipeSettings
{
    int32_t startTriggerEndpoint = 0; // 0 or less: none
    uint32_t startTriggerBit = 0;
    int32_t doneTriggerEndpoint = 0; // 0 or less: none
    uint32_t doneTriggerBit = 0;
    int32_t chunkSize = 65536; // the buffer, and the most bytes one device call moves
    int64_t length = 65536;    // pipe-out: bytes to read; a negative length reads nothing
    int32_t blockSize = -1;    // -1: plain pipe calls, else the block size of block calls
    bool append = false;       // pipe-out: append to the file
};

// Pipe-ins are 0x80 to 0x9F, pipe-outs 0xA0 to 0xBF.
bool IsFilePipeIn(uint32_t address);
bool IsFilePipeOut(uint32_t address);

class zpFilePipeTransfer
{
public:
    // Consecutive device reads that return no bytes before the transfer gives up.
    static constexpr int MAX_EMPTY_READS = 16;

    zpFilePipeTransfer(const zpFilePipeSettings& settings, uint32_t address, const wxString& path);

    // Pulses the start trigger, moves the data, and on a complete transfer only, with every byte
    // handed to the file system, pulses the done trigger. True when complete.
    bool Run(zpCTavrel& device, std::FILE* file);

private:
    bool SendFile(zpCTavrel& device, std::FILE* file);
    bool ReceiveIntoFile(zpCTavrel& device, std::FILE* file);
    bool WriteAll(std::FILE* file, const uint8_t* data, size_t count);

    zpFilePipeSettings settings;
    uint32_t address;
    wxString path;
    std::vector<uint8_t> buffer;
};
