#pragma once
// One operation on a flash memory of an open device, run by RunFlashOperation: program a file
// into the FPGA configuration flash or the system flash, erase a range of sectors or all user
// sectors, or write the FMC EEPROM. The caller holds the device lock for the whole call; the
// engine never touches windows and reports every outcome as a result and one message.

#include "zpTavrelTypes.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <variant>

class zpCTavrel;

enum class FlashKind
{
    SystemFlash = 0,
    FPGAFlash = 1
};

struct FlashTarget
{
    FlashKind kind = FlashKind::SystemFlash;
    zpTFlashLayout layout{};
};

enum class FlashDataKind
{
    Raw = 0,          // the whole file is written
    Configuration = 1 // what stands in front of the configuration data's sync word is skipped
};

enum class FMCAddressing
{
    Address16 = 0,
    Address8 = 1
};

struct FlashProgramData
{
    FlashTarget target;
    wxString path;
    FlashDataKind kind = FlashDataKind::Raw;
    uint32_t startSector = 0;
};

struct FlashEraseRangeData
{
    FlashTarget target;
    uint32_t firstSector = 0;
    uint32_t lastSector = 0; // inclusive
};

struct FlashEraseAllData
{
    FlashTarget target;
};

struct FMCEEPROMProgramData
{
    FMCAddressing addressing = FMCAddressing::Address16;
    wxString path;
};

using FlashOperationData =
    std::variant<FlashProgramData, FlashEraseRangeData, FlashEraseAllData, FMCEEPROMProgramData>;

// Receives the percentage done (0 to 100); false asks the operation to stop.
using FlashProgressCallback = std::function<bool(float percent)>;

// Runs the operation on the device; `message` receives the final message (replaced, never appended).
bool RunFlashOperation(const FlashOperationData& operation, zpCTavrel* device,
                       const FlashProgressCallback& progress, wxString* message);

// The flash loader bitstream of a board model: bitfiles/<model>/flashloader.bit in the program's
// data folder, or in the folder set below.
wxString GetFlashLoaderPath(const wxString& boardModel);
// Puts the bitfiles folder's parent elsewhere; empty restores the program's data folder.
void SetFlashLoaderDataDirectory(const wxString& directory);
