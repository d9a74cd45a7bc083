#pragma once
// The common base of the kinds that speak the boards' USB 3.0 protocol (the USB 3.0 device and
// the TRX device): the device's USB connection, the host-interface state, and the operations
// both kinds share (enumeration, reset profiles, device ID, time-out, serial number).

#include "zpCvTavrel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // The system flash: only the user sectors of the flash layout are touched.
    int32_t FlashEraseSector(uint32_t address) override;
    int32_t FlashWrite(uint32_t address, uint32_t length, const uint8_t* data) override;
    int32_t FlashRead(uint32_t address, uint32_t length, uint8_t* data) override;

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

    // The start of the information step of both kinds: the cached information set back to its
    // defaults for the row's product, the USB identifiers, the firmware version and the serial.
    void DescribeConnection(const zpTProductEntry& row);
    // The host-interface handshake: the interface reset (pipe resets before firmware 1.7), the
    // host-interface information (64 bytes from firmware 1.5 on, 1 byte before; `longInfo` says
    // which), the bus speed from its byte 0, the device ID and the 32-bit endpoint widths.
    // -1 when a step fails.
    int32_t Handshake(std::array<uint8_t, 64>& info, bool& longInfo);
    // Largest USB packet at the bus speed found by the handshake; 0 before it.
    uint32_t PacketSize() const;
    // Sends `length` bitstream bytes to the configuration pipe, expanded by `format`, in chunks
    // of 32768 bitstream bytes; a failed write ends the sending. `progress` (may be null) hears
    // (length, bytes sent) after each chunk.
    void SendConfigurationData(uint32_t format, const uint8_t* data, uint64_t length,
                               ProgressCallback progress, void* context);
    // The register requests, once the kind's own checks have passed: the addresses in batches of
    // 64 (the read request's out half, then its in half with the values), the address and data
    // pairs in batches of 32. False as soon as a request fails.
    bool TransferRegisterReads(std::vector<zpTRegisterEntry>& entries);
    bool TransferRegisterWrites(const std::vector<zpTRegisterEntry>& entries);

    // The pipe transfers of both kinds (zpCUsb3Pipes.cpp). `space` is the setup packet's index
    // that picks the FPGA a transfer is for (0 on a kind with one FPGA). A read fills `in`, a write
    // sends `out`, which is only read. The checks of the endpoint, the block size and the length
    // come first, then the kind's access check; the transfer is cut into pipe commands of whole
    // blocks, each moved in bulk pieces; a write waits until the board has taken it. The length
    // moved is left in the last transfer length, also when a transfer fails part way.
    int32_t BytePipe(uint16_t space, int32_t endpoint, int32_t length, uint8_t* in);
    int32_t BytePipe(uint16_t space, int32_t endpoint, int32_t length, const uint8_t* out);
    int32_t BlockPipe(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* in);
    int32_t BlockPipe(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                      const uint8_t* out);

    // What the kinds do differently around the shared transfers. The access check guards every
    // transfer to `space`; the failure path forgets what the kind has learned of the FPGA, so that
    // the next transfer asks again, and answers -1.
    virtual bool CheckTransferAccess(uint16_t space) = 0;
    virtual int32_t TransferFailed() = 0;
    // The kind's fields of the 32-byte pipe command past the endpoint byte (offset 15 on).
    virtual void PutPipeCommandTail(uint8_t* command, uint32_t count, uint32_t blockSize) const = 0;

private:
    friend class zpCUsb3DeviceSettingsImpl; // talks through the connection

    // A pipe transfer under way: its direction and the caller's buffer.
    struct PipeBuffer
    {
        bool read;
        uint8_t* in;        // a read's
        const uint8_t* out; // a write's
    };
    int32_t CheckedBytePipe(uint16_t space, int32_t endpoint, int32_t length, const PipeBuffer& buffer);
    int32_t CheckedBlockPipe(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                             const PipeBuffer& buffer);
    int32_t PipeTransfer(uint16_t space, int32_t endpoint, int32_t blockSize, int32_t length,
                         const PipeBuffer& buffer);
    int32_t PipeCommand(uint16_t space, int32_t endpoint, uint32_t count, uint32_t blockSize,
                        const PipeBuffer& buffer, uint32_t offset);
    int32_t AbortPipe(bool read, bool timedOut);
    int32_t WaitWriteCompletion();

    // -15 without a flash layout, -20 unless every byte of the run lies in the user sectors.
    int32_t CheckFlashRange(uint64_t address, uint64_t length) const;
    // Writes `out` or reads into `in` (the one that is not null), page-aligned, in chunks.
    int32_t FlashPages(uint32_t address, uint32_t length, const uint8_t* out, uint8_t* in);
    int32_t FlashTransferFailed(); // resets the host-interface state; -1

    std::unique_ptr<WinUsbConnection> m_connection;
    bool m_hostInterfaceQueried = false;
    std::vector<uint8_t> m_expansion; // reused for every configuration chunk
};
