// The simulated USB 3.0 board's requests: a sequence of transfers (UsbTransferInput.h) handed to
// one board through the same entry points the bus uses. The board answers or refuses every
// sequence without a crash, and never claims to have moved more bytes than asked.
#include "UsbTransferInput.h"
#include "sim/usb3/usb3firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zpFuzz::Reader in(data, size);
    zpSim::Usb3BoardConfig config;
    config.firmwareMinor = in.Byte() % 8; // 2.0 .. 2.7, and the first byte varies the board
    config.capabilities = in.Byte();
    config.deviceId = "Fuzzed board";
    zpSim::Usb3Firmware board(config);
    zpFuzz::RunTransfers(in, board);
    return 0;
}
