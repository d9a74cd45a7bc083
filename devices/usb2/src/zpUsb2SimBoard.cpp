/*
 * Builds simulated USB 2.0 boards, either for a product ID with given options or from a board
 * declaration once the kind is registered. A declaration is turned into a product ID and options,
 * and both ways then meet in one function that fills the firmware's configuration and the USB
 * record. The configuration comes from the product tables and the firmware version, through the
 * same lookups and predicates as zpUsb2Products offers. A product without USB 2.0 properties is
 * refused with an exception.
 */
#include "zpUsb2SimBoard.h"

#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCustomDevices.h"
#include "zpProductTables.h"
#include "zpUsb2Products.h"

#include <stdexcept>
#include <tuple>

namespace
{

// Built-in rows are searched first, so they win over a custom row with the same ID. Custom rows
// without a USB vendor ID are passed over. The row is returned as a copy, so it does not depend on
// the lifetime of the custom list.
std::optional<zpTProductEntry> FindRow(int32_t productID)
{
    for (const zpTProductEntry& row : zpUsb2ProductRows())
        if (row.match.productID == productID)
            return row;
    for (const zpTProductEntry& row : zpGetCustomDeviceRows())
        if (row.match.productID == productID && row.match.usbVID != 0)
            return row;
    return std::nullopt;
}

// Searches the built-in rows only, so a declaration cannot name a custom device. The comparison is
// exact, including upper and lower case.
const zpTProductEntry* FindRowByName(const std::string& name)
{
    for (const zpTProductEntry& row : zpUsb2ProductRows())
        if (zpFieldText(row.match.productName) == name)
            return &row;
    return nullptr;
}

// The image the board's EEPROM holds for its clock chip: the model's defaults with the first
// output running, so that a board that loads it is not silent.
std::vector<uint8_t> DefaultClockImage(zpEUsb2ClockChip chip)
{
    if (chip == zpEUsb2ClockChip::PLL22150)
    {
        zpCPLL22150 pll;
        pll.SetOutputEnable(0, true);
        zpTPLL22150ProgramInfo image{};
        pll.GetProgrammingInfo(image);
        return {image.begin(), image.end()};
    }
    if (chip == zpEUsb2ClockChip::PLL22393)
    {
        zpCPLL22393 pll;
        pll.SetOutputEnable(0, true);
        zpTPLL22393ProgramInfo image{};
        pll.GetProgrammingInfo(image);
        return {image.begin(), image.end()};
    }
    // No clock chip, no image; zpMakeUsb2SimBoard sets the image length to 0 in the same case.
    return {};
}

zpSim::SimulatedBoard MakeDeclaredBoard(const zpSim::BoardDeclaration& board)
{
    const zpTProductEntry* row = FindRowByName(board.model);
    // Rows marked as lookup only are refused like unknown names, with the same message.
    if (!row || row->kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
        throw std::runtime_error("model \"" + board.model + "\" is not a USB 2.0 board");
    zpTUsb2SimBoardOptions options;
    std::tie(options.firmwareMajor, options.firmwareMinor) = board.FirmwareVersion("3.0");
    options.speed = board.Speed("high", false);
    options.deviceId = board.Text("device_id").value_or(options.deviceId);
    // An unconfigured board has no boot design, so host_interface is not looked at. The other
    // branch relies on the options starting out with a design.
    if (!board.Boolean("configured").value_or(true))
        options.bootDesign.reset();
    else
        options.bootDesign->hasHostInterface = board.Boolean("host_interface").value_or(true);
    return zpMakeUsb2SimBoard(row->match.productID, board.serial, options);
}

} // namespace

zpSim::SimulatedBoard zpMakeUsb2SimBoard(int32_t productID, const std::string& serial,
                                         const zpTUsb2SimBoardOptions& options)
{
    const std::optional<zpTProductEntry> row = FindRow(productID);
    // An unknown product ID and a row whose base product has no properties both end as null here
    // and share the error below.
    const zpTUsb2ProductProperties* properties =
        row ? zpFindUsb2ProductProperties(row->match.productBaseID) : nullptr;
    if (!properties)
        throw std::runtime_error("product " + std::to_string(productID) + " is not a USB 2.0 board");

    zpSim::Usb2BoardConfig config;
    config.firmwareMajor = options.firmwareMajor;
    config.firmwareMinor = options.firmwareMinor;
    config.width = static_cast<uint8_t>(properties->width);
    // Worked out from the firmware version in the options, so a test changes the protocol the
    // board speaks by choosing another version.
    config.endpointRequests =
        zpUsb2HasEndpointRequests(*properties, options.firmwareMajor, options.firmwareMinor);
    config.blockTransfers = zpUsb2HasBlockTransfers(*properties, options.firmwareMajor);
    config.highSpeed = options.speed == zpPlatform::USB_SPEED_HIGH;
    // Only 16-bit boards without direct configuration data take each byte doubled: base product 2
    // does, 1 (8 bits) and 10 (direct) do not.
    config.doubledConfiguration = properties->width == 16 && !properties->directConfigurationData;
    config.signatureLength = properties->signatureLength;
    config.signature = properties->signature;
    config.pllImageLength = properties->clockChip == zpEUsb2ClockChip::PLL22150   ? PLL22150_PROGRAM_LENGTH
                            : properties->clockChip == zpEUsb2ClockChip::PLL22393 ? PLL22393_PROGRAM_LENGTH
                                                                                  : 0;
    config.pllEepromAddress = static_cast<uint16_t>(properties->pllEepromAddress);
    config.deviceIdEepromAddress = static_cast<uint16_t>(ZP_USB2_DEVICE_ID_EEPROM_ADDRESS);
    config.deviceId = options.deviceId;
    config.pllImage = DefaultClockImage(properties->clockChip);
    config.i2cDevices = options.i2cDevices;
    config.bootDesign = options.bootDesign;

    zpSim::SimulatedBoard board;
    board.record = zpSim::UsbBoardRecord::WithSerial(static_cast<uint16_t>(row->match.usbVID),
                                                     static_cast<uint16_t>(row->match.usbPID), serial);
    // Major in the high byte, minor in the low one: firmware 2.3 becomes 0x0203. A minor number
    // above 255 would spill into the major.
    board.record.bcdDevice = static_cast<uint16_t>(options.firmwareMajor << 8 | options.firmwareMinor);
    board.record.product = zpFieldText(row->match.productName);
    board.record.speed = options.speed;
    // The configuration is moved away here, so it must be complete by now and not be read
    // afterwards.
    board.personality = std::make_unique<zpSim::Usb2Firmware>(std::move(config));
    return board;
}

void zpRegisterUsb2SimBoardKind()
{
    zpSim::RegisterBoardKind("usb2", MakeDeclaredBoard);
}
