#include "zpUsb3SimBoard.h"

#include "zpProductTables.h"
#include "zpUsb3Products.h"

#include <stdexcept>
#include <tuple>

namespace
{

uint8_t SpeedCode(uint8_t busSpeed)
{
    switch (busSpeed)
    {
    case zpPlatform::USB_SPEED_LOW:
    case zpPlatform::USB_SPEED_FULL:
        return zpSim::kSpeedFull;
    case zpPlatform::USB_SPEED_HIGH:
        return zpSim::kSpeedHigh;
    default:
        return zpSim::kSpeedSuper;
    }
}

const zpTProductEntry* FindRow(int32_t productID)
{
    for (const zpTProductEntry& row : zpUsb3ProductRows())
        if (row.match.productID == productID)
            return &row;
    return nullptr;
}

const zpTProductEntry* FindRowByName(const std::string& name)
{
    for (const zpTProductEntry& row : zpUsb3ProductRows())
        if (zpFieldText(row.match.productName) == name)
            return &row;
    return nullptr;
}

zpSim::SimulatedBoard MakeDeclaredBoard(const zpSim::BoardDeclaration& board)
{
    const zpTProductEntry* row = FindRowByName(board.model);
    if (!row || row->kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
        throw std::runtime_error("model \"" + board.model + "\" is not a USB 3.0 board");
    zpTUsb3SimBoardOptions options;
    std::tie(options.firmwareMajor, options.firmwareMinor) = board.FirmwareVersion("2.0");
    options.speed = board.Speed("super");
    options.deviceId = board.Text("device_id").value_or(options.deviceId);
    if (!board.Boolean("configured").value_or(true))
        options.bootDesign.reset();
    else
        options.bootDesign->hasHostInterface = board.Boolean("host_interface").value_or(true);
    return zpMakeUsb3SimBoard(row->match.productID, board.serial, options);
}

} // namespace

zpSim::SimulatedBoard zpMakeUsb3SimBoard(int32_t productID, const std::string& serial,
                                         const zpTUsb3SimBoardOptions& options)
{
    const zpTProductEntry* row = FindRow(productID);
    const zpTUsb3ProductProperties* properties =
        row ? zpFindUsb3ProductProperties(row->match.productBaseID) : nullptr;
    if (!properties)
        throw std::runtime_error("product " + std::to_string(productID) + " is not a USB 3.0 board");

    zpSim::Usb3BoardConfig config;
    config.firmwareMajor = options.firmwareMajor;
    config.firmwareMinor = options.firmwareMinor;
    config.speedCode = SpeedCode(options.speed);
    config.capabilities = options.capabilities;
    config.configFormat = properties->configFormat;
    config.hostInterfaceMarker = ZP_USB3_HOST_INTERFACE_MARKER;
    config.hostInterfaceId = properties->hostInterfaceId;
    config.deviceId = options.deviceId;
    config.bootDesign = options.bootDesign;

    zpSim::SimulatedBoard board;
    board.record = zpSim::UsbBoardRecord::WithSerial(static_cast<uint16_t>(row->match.usbVID),
                                                     static_cast<uint16_t>(row->match.usbPID), serial);
    board.record.bcdDevice = static_cast<uint16_t>(options.firmwareMajor << 8 | options.firmwareMinor);
    board.record.product = zpFieldText(row->match.productName);
    board.record.speed = options.speed;
    board.personality = std::make_unique<zpSim::Usb3Firmware>(std::move(config));
    return board;
}

void zpRegisterUsb3SimBoardKind()
{
    zpSim::RegisterBoardKind("usb3", MakeDeclaredBoard);
}
