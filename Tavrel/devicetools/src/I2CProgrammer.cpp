/*
 * Writes a data file of at most 16384 bytes into an FMC EEPROM through the USB 3.0 interface of
 * the device. Program checks the length, reads the file into memory, asks through Report whether
 * to go on, and then hands the bytes to ProgramRegion, which calls back into ReportProgress. That
 * first Report is the last point at which a request to stop is honoured.
 */
#include "I2CProgrammer.h"

#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"

#include <wx/intl.h>

#include <vector>

// Region 4 is the EEPROM with 16-bit addressing; any other addressing selects region 5.
I2CProgrammer::I2CProgrammer(const FlashParameters& parameters, const FMCEEPROMProgramData& data)
    : ProgrammerBase(parameters), m_data(data), m_region(data.addressing == FMCAddressing::Address16 ? 4 : 5)
{
}

void I2CProgrammer::ReportProgress(int32_t total, int32_t done, void* context)
{
    // The region programming does not stop on request, so the answer is not used.
    const auto* self = static_cast<const I2CProgrammer*>(context);
    // With 4096 of 16384 bytes done this reports 10 + 90 * 0.25 = 32.5 percent. A total of zero is
    // skipped because it would divide by zero.
    if (total > 0)
        self->Report(10.0f + 90.0f * static_cast<float>(done) / static_cast<float>(total));
}

FlashResult I2CProgrammer::Program(std::FILE* file)
{
    const int64_t length = FileLength(file);
    if (length < 0)
        return FlashResult::Failure(
            wxString::Format(_("Failed to obtain the length of the file \"%s\"."), m_data.path));
    if (length > kMaxFileSize)
        return FlashResult::Failure(
            wxString::Format(_("Maximum file size supported: %d bytes"), static_cast<int>(kMaxFileSize)));
    // Writing nothing would be reported as a successful programming.
    if (length == 0)
        return FlashResult::Failure(
            wxString::Format(_("Corrupted file \"%s\" ends too early."), m_data.path));
    std::vector<uint8_t> buffer(kMaxFileSize, 0);
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (std::ferror(file))
        return FlashResult::Failure();
    if (!Report(10.0f))
        return FlashResult::Failure(_("Programming aborted."));
    zpCUsb3Tavrel* usb3 = m_device->GetUsb3Implementation();
    if (!usb3)
        return FlashResult::Failure(_("The FMC EEPROM can only be programmed on USB 3.0 devices."));
    // The count passed is what fread delivered, so the zeros that pad the buffer are not sent.
    const int32_t error =
        usb3->ProgramRegion(buffer.data(), static_cast<uint32_t>(n), static_cast<int32_t>(m_region),
                            &I2CProgrammer::ReportProgress, this);
    if (error != 0)
        return FlashResult::Failure(
            wxString::Format(_("Writing firmware to memory failed: error %d"), error));
    Report(100.0f);
    return FlashResult::Success();
}
