#pragma once
// The common base of the kinds that speak the boards' USB 3.0 protocol (the USB 3.0 device and
// the TRX device): the device's USB connection, the host-interface state, and the operations
// both kinds share (enumeration, reset profiles, device ID, time-out, serial number).

#include "zpCvTavrel.h"

#include <cstdint>
#include <memory>
#include <string>

class WinUsbConnection;

class zpCUsb3TavrelBase : public zpCvTavrel
{
public:
    ~zpCUsb3TavrelBase() override;

    zpCUsb3TavrelBase* GetUsb3BaseImplementation() override { return this; }
    int32_t GetDeviceCount() override;
    std::unique_ptr<zpCDeviceSettingsImpl> GetDeviceSettings() override;
    int32_t GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile& profile) override;
    int32_t GetWireWidth() override { return 32; }
    std::string GetSerialNumber() override;
    bool IsOpen() override;
    int32_t LoadDefaultPLLConfiguration() override;
    int32_t SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile& profile) override;
    int32_t SetDeviceID(const std::string& deviceID) override;
    int32_t SetTimeout(uint32_t milliseconds) override;

    // -19 when the profile breaks a limit the devices enforce, else 0.
    static int32_t ValidateResetProfile(const zpTFPGAResetProfile& profile);

protected:
    // `deviceInterface` is recorded in the cached information; the derived constructor fills the
    // probe table.
    explicit zpCUsb3TavrelBase(int32_t deviceInterface);

    // Forgets what the host interface answered: the next transfer asks the FPGA again.
    void ResetHostInterfaceState();
    bool HostInterfaceQueried() const { return m_hostInterfaceQueried; }
    void SetHostInterfaceQueried() { m_hostInterfaceQueried = true; }

    WinUsbConnection& Connection() { return *m_connection; }

private:
    std::unique_ptr<WinUsbConnection> m_connection;
    bool m_hostInterfaceQueried = false;
};
