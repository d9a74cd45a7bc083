#pragma once
// A simulated board's USB interface opened straight through the platform's calls, without the
// device layer: the reference that benchmarks measure the device stack against.

#include "platform/sim/bus.h"
#include "platform/usb.h"

namespace zpSim
{

class RawUsbInterface
{
public:
    RawUsbInterface(SimBus& bus, BoardId board)
    {
        m_file = zpPlatform::OpenDeviceFile(bus.DevicePath(board, zpPlatform::BOARD_USB_INTERFACE_CLASS));
        m_usb = zpPlatform::UsbInitialize(m_file);
    }
    ~RawUsbInterface()
    {
        zpPlatform::UsbFree(m_usb);
        zpPlatform::CloseDeviceFile(m_file);
    }
    RawUsbInterface(const RawUsbInterface&) = delete;
    RawUsbInterface& operator=(const RawUsbInterface&) = delete;

    bool IsOpen() const { return static_cast<bool>(m_usb); }
    zpPlatform::UsbDeviceHandle Handle() const { return m_usb; }

private:
    zpPlatform::DeviceFileHandle m_file;
    zpPlatform::UsbDeviceHandle m_usb;
};

} // namespace zpSim
