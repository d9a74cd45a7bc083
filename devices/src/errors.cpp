/*
 * Turns status codes into text. The known codes are zero or negative and share one table, indexed
 * by the negated code, so IsKnownCode has to pass before the table is read. One lookup gives the
 * long sentence, or null for a code outside the table; the other gives the short name and builds a
 * text for whatever has none.
 */
#include "zpCTavrel.h"

#include <array>
#include <string>

namespace
{

struct ErrorText
{
    const char* name;
    const char* message;
};

// Indexed by -code, from 0 (NoError) to 21 (TRXLinkError).
constexpr std::array<ErrorText, 22> kErrorTexts = {{
    {"NoError", "Operation completed successfully"},
    {"Failed", "Operation failed without any additional information"},
    {"Timeout", "Transfer timed out"},
    {"DoneNotHigh", "Configuration failure due to DONE not high"},
    {"TransferError", "Transfer error"},
    {"CommunicationError", "Communication error"},
    {"InvalidBitstream", "Configuration bitstream is invalid"},
    {"FileError", "File couldn't be opened"},
    {"DeviceNotOpen", "Device is not open or no longer available"},
    {"InvalidEndpoint", "Invalid endpoint outside of valid range"},
    {"InvalidBlockSize", "Invalid block size"},
    {"I2CRestrictedAddress", "Restricted I2C address"},
    {"I2CBitError", "I2C bit error"},
    {"I2CNack", "I2C NACK received"},
    {"I2CUnknownStatus", "Unknown I2C status"},
    {"UnsupportedFeature", "Requested operation not supported by the device"},
    {"FIFOUnderflow", "PCI Express device transfer FIFO underflow"},
    {"FIFOOverflow", "PCI Express device transfer FIFO overflow"},
    {"DataAlignmentError", "PCI Express device transfer alignment error"},
    {"InvalidResetProfile", "Reset profile is invalid"},
    {"InvalidParameter", "Invalid parameter value"},
    {"TRXLinkError", "TRX link error"},
}};

// The lower bound and the row count move together: a code added below TRXLinkError needs its row
// at the end of the table and this bound lowered, or the lookup misses it.
bool IsKnownCode(int32_t code)
{
    return code <= 0 && code >= zpCTavrelTypes::TRXLinkError;
}

} // namespace

const char* zpGetErrorMessage(int32_t code)
{
    // Code -9 reads row 9, the invalid endpoint. The pointer is to a string literal, so it stays
    // valid and must not be freed.
    return IsKnownCode(code) ? kErrorTexts[static_cast<size_t>(-static_cast<int64_t>(code))].message
                             : nullptr;
}

std::string zpCTavrel::GetErrorString(int32_t code)
{
    // Zero ends here too, so it gives "Not an error (0)" and not the name in row 0.
    if (code >= 0)
    {
        return "Not an error (" + std::to_string(code) + ")";
    }
    if (!IsKnownCode(code))
    {
        return "Unknown error (" + std::to_string(code) + ")";
    }
    return kErrorTexts[static_cast<size_t>(-static_cast<int64_t>(code))].name;
}
