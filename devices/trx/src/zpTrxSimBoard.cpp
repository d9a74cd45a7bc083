/*
 * Builds simulated TRX boards, either from options set in code or from a declaration in a
 * simulated-boards file. A declaration is checked for its model, turned into the same options and
 * passed to the same builder, so both ways give the same kind of board. Declared settings are
 * stored afterwards, straight into the finished board's controller. Declarations reach this code
 * once the kind "trx" has been registered.
 */
#include "zpTrxSimBoard.h"

#include "zpCDeviceSettingsImpl.h"
#include "zpProductTables.h"
#include "zpTrxProducts.h"
#include "zpUsb3Products.h"
#include "zpUsb3SimBoard.h"

#include <stdexcept>
#include <tuple>

namespace
{

const zpTProductEntry& BareTrxRow()
{
    return TRXBuiltInProducts().front();
}

zpSim::SimulatedBoard MakeDeclaredBoard(const zpSim::BoardDeclaration& board)
{
    if (board.model != zpFieldText(BareTrxRow().match.productName))
        throw std::runtime_error("model \"" + board.model + "\" is not a TRX board");
    zpTTrxSimBoardOptions options;
    std::tie(options.firmwareMajor, options.firmwareMinor) = board.FirmwareVersion("2.0");
    options.speed = board.Speed("super");
    options.deviceId = board.Text("device_id").value_or(options.deviceId);
    // A board that is not declared configured has no user design, and its "host_interface" key is
    // then not read.
    if (board.Boolean("configured").value_or(false))
    {
        options.userBootDesign = zpSim::SimDesign{};
        options.userBootDesign->hasHostInterface = board.Boolean("host_interface").value_or(true);
    }
    zpSim::SimulatedBoard made = zpMakeTrxSimBoard(board.serial, options);
    // The cast holds because zpMakeTrxSimBoard puts a TrxFirmware into the personality.
    zpStoreDeclaredSettings(board,
                            static_cast<zpSim::TrxFirmware&>(*made.personality).Controller().Settings());
    return made;
}

} // namespace

zpSim::SimulatedBoard zpMakeTrxSimBoard(const std::string& serial, const zpTTrxSimBoardOptions& options)
{
    const zpTProductEntry& row = BareTrxRow();
    zpSim::TrxBoardConfig config;
    config.controller.firmwareMajor = options.firmwareMajor;
    config.controller.firmwareMinor = options.firmwareMinor;
    config.controller.speedCode = zpUsb3SimSpeedCode(options.speed);
    config.controller.deviceId = options.deviceId;
    config.linkHostInterfaceMarker = ZP_USB3_HOST_INTERFACE_MARKER;
    config.linkHostInterfaceId = options.wrongLinkHostInterfaceId.value_or(ZP_TRX_LINK_HOST_INTERFACE_ID);
    config.userBootDesign = options.userBootDesign;

    auto firmware = std::make_unique<zpSim::TrxFirmware>(std::move(config));
    // This reference stays valid when the firmware pointer is moved into the board below, since
    // the object itself stays where it is.
    zpSim::SettingsStore& settings = firmware->Controller().Settings();
    if (options.configMode)
        settings.SetNumber(zpFindDeviceSettingCode("TRX_FPGA_CONFIG_MODE"), *options.configMode);
    if (options.configSpeed)
        settings.SetNumber(zpFindDeviceSettingCode("TRX_FPGA_CONFIG_SPEED"), *options.configSpeed);

    zpSim::SimulatedBoard board;
    board.record = zpSim::UsbBoardRecord::WithSerial(static_cast<uint16_t>(row.match.usbVID),
                                                     static_cast<uint16_t>(row.match.usbPID), serial);
    // Major version in the high byte, minor in the low one: 2.0 gives 0x0200.
    board.record.bcdDevice = static_cast<uint16_t>(options.firmwareMajor << 8 | options.firmwareMinor);
    board.record.product = zpFieldText(row.match.productName);
    board.record.speed = options.speed;
    board.personality = std::move(firmware);
    return board;
}

void zpRegisterTrxSimBoardKind()
{
    zpSim::RegisterBoardKind("trx", MakeDeclaredBoard);
}
