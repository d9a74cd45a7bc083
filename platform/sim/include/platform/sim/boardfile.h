#pragma once
// Simulated boards declared in a file, for running the program without hardware.
//
// The file named by TAVREL_SIM_BOARDS lists boards as TOML tables:
//
//   [[board]]
//   kind = "generic"        # which personality answers the board
//   serial = "1A2B3C4D5E"
//   model = "QB4100-K160T"  # a board model name; gives the USB identifiers
//   # further keys are the kind's own (initial state); the generic kind reads
//   # vid, pid, instance, bcd_device, speed ("full", "high", "super") and held.
//
// Each kind of board registers a factory under its name. A board of a kind without a factory in
// this build is refused with a message naming it; the other boards still come.

#include "platform/sim/bus.h"
#include "platform/sim/pciedriver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zpSim
{

using BoardSetting = std::variant<int64_t, bool, std::string>;

struct BoardDeclaration
{
    size_t position = 0; // 1 for the first board of the file
    std::string kind;
    std::string serial;
    std::string model;
    std::optional<uint16_t> vendorId;             // the "vid" key, else from the model
    std::optional<uint16_t> productId;            // the "pid" key, else from the model
    std::map<std::string, BoardSetting> settings; // every other key

    // "board 2 (serial "ABC")", for messages.
    std::string Name() const;
    std::optional<int64_t> Integer(const std::string& key) const;
    std::optional<bool> Boolean(const std::string& key) const;
    std::optional<std::string> Text(const std::string& key) const;
    // The "firmware" key as major and minor version ("2.0"), `fallback` when it is absent;
    // std::runtime_error for text of another form.
    std::pair<uint8_t, uint8_t> FirmwareVersion(const std::string& fallback) const;
    // The "speed" key ("full", "high" or, where the board has it, "super") as a bus speed,
    // `fallback` when it is absent; std::runtime_error for any other text.
    uint8_t Speed(const std::string& fallback, bool superSpeed = true) const;
};

// A board for the USB bus, or (with `pcieBoard` set) one for the PCI Express driver.
struct SimulatedBoard
{
    UsbBoardRecord record;
    std::unique_ptr<UsbPersonality> personality;
    PcieBoardRecord pcieRecord;
    std::unique_ptr<PciePersonality> pcieBoard;
};

// Builds a board from its declaration; throws std::runtime_error with the reason it cannot.
using BoardFactory = std::function<SimulatedBoard(const BoardDeclaration&)>;

// Adds (or replaces) the factory of a kind. The generic kind is always there.
void RegisterBoardKind(const std::string& kind, BoardFactory factory);
bool IsBoardKindAvailable(const std::string& kind);

// The USB vendor and product ID of a board model name, supplied by the layer that owns the
// product tables; without it only explicit vid and pid keys identify a board.
using ModelResolver = std::function<std::optional<std::pair<uint16_t, uint16_t>>(const std::string& model)>;
void SetModelResolver(ModelResolver resolver);

// Reads and checks the file; throws std::runtime_error naming the file and what is wrong.
std::vector<BoardDeclaration> ReadBoardFile(const std::string& path);

struct InstallReport
{
    std::vector<BoardId> plugged;         // on the USB bus
    std::vector<PcieBoardId> pluggedPcie; // into the PCI Express driver
    std::vector<std::string> refused;     // one message per board that was not plugged
};

// PCI Express boards go to `pcie`; without it they are refused.
InstallReport InstallBoards(SimBus& bus, const std::vector<BoardDeclaration>& boards,
                            SimPcieDriver* pcie = nullptr);

// The program's simulated bus. When TAVREL_SIM_BOARDS names a file (another file than at the
// call before), plugs its boards into a new bus and PCI Express driver of the process, installs
// them as the USB and PCI Express back ends and hands every problem to `report`. Returns the bus
// of the file named last, or nullptr when none was named yet.
SimBus* InstallBoardsFromEnvironment(const std::function<void(const std::string&)>& report);
// The process's simulated PCI Express driver of those boards, or nullptr when no file is named.
SimPcieDriver* EnvironmentPcieDriver();
// For tests that change TAVREL_SIM_BOARDS: the next InstallBoardsFromEnvironment reads it again.
// The boards installed from it are no longer the back ends (they stay in memory).
void ForgetBoardsFromEnvironment();

} // namespace zpSim
