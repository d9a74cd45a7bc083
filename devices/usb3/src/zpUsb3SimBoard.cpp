/*
 * Builds simulated USB 3.0 boards from a product ID, from a controller's product number or from a
 * declaration in the simulated-boards file. The first and last find a product row and pass it to
 * MakeBoardOfRow, which joins the row's name and USB identifiers with the properties of its base
 * model. Controllers have no such properties and take a shorter path. Unknown products and bad
 * declared values end in std::runtime_error. zpRegisterUsb3SimBoardKind hands MakeDeclaredBoard to
 * the simulator under the kind "usb3".
 */
#include "zpUsb3SimBoard.h"

#include "zpCustomDevices.h"
#include "zpProductTables.h"
#include "zpUsb3Products.h"

#include "sim/usb3/usb3controller.h"
#include "sim/usb3/usb3programmer.h"
#include "zpCDeviceSettingsImpl.h"

#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <variant>

// Settings are stored one by one, so those handled before a bad entry stay in the store when this
// throws.
void zpStoreDeclaredSettings(const zpSim::BoardDeclaration& board, zpSim::SettingsStore& store)
{
    const std::string prefix = "setting_";
    for (const auto& [key, value] : board.settings)
    {
        // True for keys that do not begin with the prefix; they are passed over. The key
        // "setting_X" goes on as name X.
        if (key.rfind(prefix, 0) != 0)
            continue;
        const std::string name = key.substr(prefix.size());
        const uint32_t code = zpFindDeviceSettingCode(name);
        if (code == ZP_DEVICE_SETTING_UNKNOWN)
            throw std::runtime_error("\"" + key + "\": no setting is named " + name);
        // The range is tested before the cast, since 4294967296 would otherwise wrap to 0. A value
        // that is neither a number nor a text, or one the store refuses, counts as not stored.
        const bool stored = std::holds_alternative<int64_t>(value)
                                ? std::get<int64_t>(value) >= 0 && std::get<int64_t>(value) <= UINT32_MAX &&
                                      store.SetNumber(code, static_cast<uint32_t>(std::get<int64_t>(value)))
                                : std::holds_alternative<std::string>(value) &&
                                      std::get<std::string>(value).size() <= 256 &&
                                      store.SetText(code, std::get<std::string>(value));
        // The message follows the type of the setting, not that of the value given.
        if (!stored)
            throw std::runtime_error("\"" + key + "\" must be " +
                                     (zpDeviceSettingType(code) == ZP_DEVICE_SETTING_TYPE_STRING
                                          ? "a text of at most 256 characters"
                                          : "a number from 0 to 4294967295"));
    }
}

uint8_t zpUsb3SimSpeedCode(uint8_t busSpeed)
{
    switch (busSpeed)
    {
    // Low speed shares the code of full speed, and a speed not listed counts as super.
    case zpPlatform::USB_SPEED_LOW:
    case zpPlatform::USB_SPEED_FULL:
        return zpSim::kSpeedFull;
    case zpPlatform::USB_SPEED_HIGH:
        return zpSim::kSpeedHigh;
    default:
        return zpSim::kSpeedSuper;
    }
}

namespace
{

// The rows a USB 3.0 board can be made of: the built-in models, then the custom models based on
// them, so a simulated board can carry a custom model's name and identifiers.
std::optional<zpTProductEntry> FindRow(const std::function<bool(const zpTProductEntry&)>& matches)
{
    // The first match wins, so a built-in model hides a custom one with the same product ID. The
    // row is returned by value and does not depend on how long the table lives.
    for (const zpTProductEntry& row : zpBuildProbeTable(zpUsb3ProductRows(), zpEProbeBus::Usb))
        if (matches(row))
            return row;
    return std::nullopt;
}

std::optional<zpTProductEntry> FindRow(int32_t productID)
{
    // The lambda picks the std::function overload, so this does not call itself.
    return FindRow([productID](const zpTProductEntry& row) { return row.match.productID == productID; });
}

std::optional<zpTProductEntry> FindRowByName(const std::string& name)
{
    return FindRow([&name](const zpTProductEntry& row)
                   { return zpFieldText(row.match.productName) == name; });
}

// "@10 3F FF @26 01 90": hexadecimal bytes, each "@offset" (decimal) moving to that offset.
std::array<uint8_t, 512> ParseSensorBlock(const std::string& text)
{
    // Bytes not named stay 0. The example above puts 3F at 10, FF at 11, 01 at 26 and 90 at 27;
    // read as T13, the pair at 26 is 400 * 0.0625 = 25 degrees.
    std::array<uint8_t, 512> block{};
    std::istringstream words(text);
    size_t at = 0;
    for (std::string word; words >> word;)
    {
        size_t used = 0;
        unsigned long number = 0;
        const bool offset = word[0] == '@';
        try
        {
            number = std::stoul(offset ? word.substr(1) : word, &used, offset ? 10 : 16);
        }
        catch (const std::exception&)
        {
            // A word stoul cannot read, such as a lone "@", is led to the error below, which
            // quotes it.
            used = 0;
        }
        // The whole word must be used up, so "3G" is refused though stoul reads its 3. Offset 512
        // is accepted, but a byte placed there is refused further down.
        if (used == 0 || used != word.size() - (offset ? 1 : 0) || (offset ? number > 512 : number > 0xFF))
            throw std::runtime_error("sensor_block: \"" + word +
                                     "\" is neither a byte in hexadecimal nor @offset");
        if (offset)
        {
            at = number;
            continue;
        }
        if (at >= block.size())
            throw std::runtime_error("sensor_block: more than 512 bytes");
        block[at++] = static_cast<uint8_t>(number);
    }
    return block;
}

// The board of one row: its name and USB identifiers, the properties of its base model. A custom
// model may repeat an earlier one's product ID, so a board declared by name is made of its own row.
zpSim::SimulatedBoard MakeBoardOfRow(const zpTProductEntry& row, const std::string& serial,
                                     const zpTUsb3SimBoardOptions& options)
{
    // Looked up by base ID, so a custom model gets its base's format, host interface identifier
    // and flash size.
    const zpTUsb3ProductProperties* properties = zpFindUsb3ProductProperties(row.match.productBaseID);
    if (!properties)
        throw std::runtime_error("product " + std::to_string(row.match.productID) +
                                 " is not a USB 3.0 board");

    zpSim::Usb3BoardConfig config;
    config.firmwareMajor = options.firmwareMajor;
    config.firmwareMinor = options.firmwareMinor;
    config.speedCode = zpUsb3SimSpeedCode(options.speed);
    config.capabilities = options.capabilities;
    config.infoByte2 = options.infoByte2;
    config.infoByte8 = options.infoByte8;
    config.infoByte9 = options.infoByte9;
    config.infoByte10 = options.infoByte10;
    config.sensorBlock = options.sensorBlock;
    config.configFormat = properties->configFormat;
    // Without an override the board carries the expected marker; the identifier on the next line
    // falls back to the model's in the same way.
    config.hostInterfaceMarker = options.wrongHostInterfaceMarker.value_or(ZP_USB3_HOST_INTERFACE_MARKER);
    config.hostInterfaceId = options.wrongHostInterfaceId.value_or(properties->hostInterfaceId);
    config.deviceId = options.deviceId;
    config.bootDesign = options.bootDesign;
    config.fpgaFlashSize = size_t{properties->fpgaFlashSectors} * zpSim::FpgaFlash::kSectorSize;

    zpSim::SimulatedBoard board;
    board.record = zpSim::UsbBoardRecord::WithSerial(static_cast<uint16_t>(row.match.usbVID),
                                                     static_cast<uint16_t>(row.match.usbPID), serial);
    // The major version goes in the high byte: 2.0 becomes 0x0200.
    board.record.bcdDevice = static_cast<uint16_t>(options.firmwareMajor << 8 | options.firmwareMinor);
    board.record.product = zpFieldText(row.match.productName);
    board.record.speed = options.speed;
    // The configuration is moved from here, so it must be complete by now and not read afterwards.
    auto firmware = std::make_unique<zpSim::Usb3Firmware>(std::move(config));
    // Both firmwares in the boot flash carry the board's own identity.
    for (size_t which = 0; which < 2; ++which)
    {
        zpSim::FirmwareIdentity& identity = firmware->Identity(which);
        identity.vendorId = static_cast<uint16_t>(row.match.usbVID);
        identity.productId = static_cast<uint16_t>(row.match.usbPID);
        const std::string texts[] = {zpFieldText(row.match.productName), "Zephlon",
                                     which == 0 ? "Factory firmware" : "Running firmware"};
        std::copy(texts[0].begin(), texts[0].end(), identity.product.begin());
        std::copy(texts[1].begin(), texts[1].end(), identity.manufacturer.begin());
        std::copy(texts[2].begin(), texts[2].end(), identity.firmware.begin());
    }
    board.personality = std::move(firmware);
    return board;
}

zpSim::SimulatedBoard MakeDeclaredBoard(const zpSim::BoardDeclaration& board)
{
    const std::optional<zpTProductEntry> row = FindRowByName(board.model);
    // A lookup-only row cannot be declared, even though its name is found.
    if (!row || row->kind == ZP_PRODUCT_ENTRY_LOOKUP_ONLY)
        throw std::runtime_error("model \"" + board.model + "\" is not a USB 3.0 board");
    zpTUsb3SimBoardOptions options;
    std::tie(options.firmwareMajor, options.firmwareMinor) = board.FirmwareVersion("2.0");
    options.speed = board.Speed("super");
    options.deviceId = board.Text("device_id").value_or(options.deviceId);
    // An unconfigured board has no boot design, and host_interface is then not read. The other
    // branch relies on the options' default holding a design, because it writes through
    // bootDesign.
    if (!board.Boolean("configured").value_or(true))
        options.bootDesign.reset();
    else
        options.bootDesign->hasHostInterface = board.Boolean("host_interface").value_or(true);
    const int64_t infoByte2 = board.Integer("info_byte2").value_or(0);
    // Tested as a 64-bit number before narrowing: 256 would otherwise become 0. The capabilities
    // value is handled alike.
    if (infoByte2 < 0 || infoByte2 > 255)
        throw std::runtime_error("info_byte2 must be a number from 0 to 255");
    options.infoByte2 = static_cast<uint8_t>(infoByte2);
    const int64_t capabilities = board.Integer("capabilities").value_or(0);
    if (capabilities < 0 || capabilities > 255)
        throw std::runtime_error("capabilities must be a number from 0 to 255");
    options.capabilities = static_cast<uint8_t>(capabilities);
    if (const auto block = board.Text("sensor_block"))
        options.sensorBlock = ParseSensorBlock(*block);
    zpSim::SimulatedBoard made = MakeBoardOfRow(*row, board.serial, options);
    // The cast holds because MakeBoardOfRow gives each board a Usb3Firmware. The settings come
    // last, as their store is reached through that firmware.
    zpStoreDeclaredSettings(board, static_cast<zpSim::Usb3Firmware&>(*made.personality).Settings());
    return made;
}

} // namespace

zpSim::SimulatedBoard zpMakeUsb3SimBoard(int32_t productID, const std::string& serial,
                                         const zpTUsb3SimBoardOptions& options)
{
    const std::optional<zpTProductEntry> row = FindRow(productID);
    if (!row)
        throw std::runtime_error("product " + std::to_string(productID) + " is not a USB 3.0 board");
    return MakeBoardOfRow(*row, serial, options);
}

zpSim::SimulatedBoard zpMakeUsb3ControllerSimBoard(int32_t baseProduct, const std::string& serial)
{
    const std::optional<zpTProductEntry> row = FindRow(baseProduct);
    // Both tests are needed: an ID can name a row that is not a controller.
    if (!row || !zpIsUsb3ControllerProduct(baseProduct))
        throw std::runtime_error("product " + std::to_string(baseProduct) + " is not a USB 3.0 controller");
    zpSim::SimulatedBoard board;
    board.record = zpSim::UsbBoardRecord::WithSerial(static_cast<uint16_t>(row->match.usbVID),
                                                     static_cast<uint16_t>(row->match.usbPID), serial);
    board.record.product = zpFieldText(row->match.productName);
    // Controllers take no options here and are always made at super speed.
    board.record.speed = zpPlatform::USB_SPEED_SUPER;
    if (baseProduct == ZP_PRODUCT_FX3_PROGRAMMER)
        board.personality = std::make_unique<zpSim::Usb3Programmer>();
    else
        board.personality = std::make_unique<zpSim::Usb3Controller>();
    return board;
}

void zpRegisterUsb3SimBoardKind()
{
    zpSim::RegisterBoardKind("usb3", MakeDeclaredBoard);
}
