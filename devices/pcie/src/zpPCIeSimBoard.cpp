/*
 * Builds simulated PCI Express boards from a product ID, a bare PCI device ID or a board
 * declaration. Both other routes end in zpMakePCIeSimBoardWithDeviceID, which turns the options
 * into a board configuration. The product table supplies the PCI device ID, and a product or model
 * without a row there throws std::runtime_error. Declarations reach this code through the "pcie"
 * kind, once zpRegisterPCIeSimBoardKind has run.
 */
#include "zpPCIeSimBoard.h"

#include "zpCPCITavrel.h"
#include "zpProductTables.h"

#include <stdexcept>

namespace
{

const zpTProductEntry* FindRow(int32_t productID)
{
    for (const zpTProductEntry& row : PCIeProducts())
        if (row.match.productID == productID)
            return &row;
    return nullptr;
}

const zpTProductEntry* FindRowByName(const std::string& name)
{
    for (const zpTProductEntry& row : PCIeProducts())
        if (zpFieldText(row.match.productName) == name)
            return &row;
    return nullptr;
}

zpSim::SimulatedBoard MakeDeclaredBoard(const zpSim::BoardDeclaration& board)
{
    const zpTProductEntry* row = FindRowByName(board.model);
    if (!row)
        throw std::runtime_error("model \"" + board.model + "\" is not a PCI Express board");
    if (board.serial.size() > ZP_PCIE_SERIAL_LENGTH)
        throw std::runtime_error("a PCI Express board's serial has at most 10 characters");
    zpTPCIeSimBoardOptions options;
    options.deviceId = board.Text("device_id").value_or(options.deviceId);
    // An absent "configured" counts as true. When it is false the boot design is dropped and
    // "host_interface" is not looked at, as no design is left to hold it.
    if (!board.Boolean("configured").value_or(true))
        options.bootDesign.reset();
    else
        options.bootDesign->hasHostInterface = board.Boolean("host_interface").value_or(true);
    zpSim::SimulatedBoard made;
    // The record carries the matched row's PCI device ID, narrowed to 16 bits like the board's
    // own.
    made.pcieRecord.pathDeviceId = static_cast<uint16_t>(row->match.pciDID);
    made.pcieBoard = zpMakePCIeSimBoard(row->match.productID, board.serial, options);
    return made;
}

} // namespace

std::unique_ptr<zpSim::PcieBoard> zpMakePCIeSimBoardWithDeviceID(uint16_t deviceID, const std::string& serial,
                                                                 const zpTPCIeSimBoardOptions& options)
{
    zpSim::PcieBoardConfig config;
    // deviceID is the numeric PCI ID, while options.deviceId below is the text stored in the
    // EEPROM. No table lookup is made, so IDs without a product row are accepted.
    config.deviceId = deviceID;
    config.hostInterfaceId = ZP_PCIE_HOST_INTERFACE_ID;
    config.eeprom = zpSim::MakePcieEeprom(serial, options.deviceId);
    config.bootDesign = options.bootDesign;
    config.dmaCompletionMs = options.dmaCompletionMs;
    config.configurePolls = options.configurePolls;
    return std::make_unique<zpSim::PcieBoard>(std::move(config));
}

std::unique_ptr<zpSim::PcieBoard> zpMakePCIeSimBoard(int32_t productID, const std::string& serial,
                                                     const zpTPCIeSimBoardOptions& options)
{
    const zpTProductEntry* row = FindRow(productID);
    if (!row)
        throw std::runtime_error("product " + std::to_string(productID) + " is not a PCI Express board");
    return zpMakePCIeSimBoardWithDeviceID(static_cast<uint16_t>(row->match.pciDID), serial, options);
}

void zpRegisterPCIeSimBoardKind()
{
    zpSim::RegisterBoardKind("pcie", MakeDeclaredBoard);
}
