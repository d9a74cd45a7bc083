#pragma once
// The root of the device classes: only the shared types and constants, no operations and no data.
// Both the device object and every implementation derive from it, so their code names the error
// codes and board models without qualification.

#include "zpTavrelTypes.h"

#include <cstdint>

class zpCTavrelTypes
{
public:
    // Result of every device operation. The values are part of the script interface and appear
    // in messages shown to the user, so they never change.
    enum ErrorCode : int32_t
    {
        NoError = 0,
        Failed = -1,
        Timeout = -2,
        DoneNotHigh = -3,
        TransferError = -4,
        CommunicationError = -5,
        InvalidBitstream = -6,
        FileError = -7,
        DeviceNotOpen = -8,
        InvalidEndpoint = -9,
        InvalidBlockSize = -10,
        I2CRestrictedAddress = -11,
        I2CBitError = -12,
        I2CNack = -13,
        I2CUnknownStatus = -14,
        UnsupportedFeature = -15,
        FIFOUnderflow = -16,
        FIFOOverflow = -17,
        DataAlignmentError = -18,
        InvalidResetProfile = -19,
        InvalidParameter = -20,
        TRXLinkError = -21,
    };

    // Board models under their device-object names; the values are those of zpEProduct.
    enum BoardModel : int32_t
    {
        brdUnknown = ZP_PRODUCT_UNKNOWN,
        brdQB1100v1 = ZP_PRODUCT_QB1100V1,
        brdQB1100v2 = ZP_PRODUCT_QB1100V2,
        brdQB1200 = ZP_PRODUCT_QB1200,
        brdQB1300 = ZP_PRODUCT_QB1300,
        brdQB1100CL = ZP_PRODUCT_QB1100CL,
        brdQB1400 = ZP_PRODUCT_QB1400,
        brdQB1500 = ZP_PRODUCT_QB1500,
        brdQB1600 = ZP_PRODUCT_QB1600,
        brdQB1100RB = ZP_PRODUCT_QB1100RB,
        brdQB2100 = ZP_PRODUCT_QB2100,
        brdQB3100LX45 = ZP_PRODUCT_QB3100LX45,
        brdQB3200 = ZP_PRODUCT_QB3200,
        brdQB3300LX45 = ZP_PRODUCT_QB3300LX45,
        brdQB3300LX150 = ZP_PRODUCT_QB3300LX150,
        brdQB3100LX150 = ZP_PRODUCT_QB3100LX150,
        brdQB3400LX9 = ZP_PRODUCT_QB3400LX9,
        brdQB3400LX16 = ZP_PRODUCT_QB3400LX16,
        brdQB3400LX25 = ZP_PRODUCT_QB3400LX25,
        brdQB2100LX110 = ZP_PRODUCT_QB2100LX110,
        brdQM4100 = ZP_PRODUCT_QM4100,
        brdQB3500LX45 = ZP_PRODUCT_QB3500LX45,
        brdQB3500LX150 = ZP_PRODUCT_QB3500LX150,
        brdQB3100v2LX45 = ZP_PRODUCT_QB3100V2LX45,
        brdQB3100v2LX150 = ZP_PRODUCT_QB3100V2LX150,
        brdQB3600LX9 = ZP_PRODUCT_QB3600LX9,
        brdQB3500MTLX45T = ZP_PRODUCT_QB3500MTLX45T,
        brdQB3700LX130T = ZP_PRODUCT_QB3700LX130T,
        brdQB4100K70T = ZP_PRODUCT_QB4100K70T,
        brdQB4100K160T = ZP_PRODUCT_QB4100K160T,
        brdQB4100K410T = ZP_PRODUCT_QB4100K410T,
        brdQB3500MTLX150T = ZP_PRODUCT_QB3500MTLX150T,
        brdQM5100A2 = ZP_PRODUCT_QM5100A2,
        brdQM5100A7 = ZP_PRODUCT_QM5100A7,
        brdQB4200A15 = ZP_PRODUCT_QB4200A15,
        brdQB4200A35 = ZP_PRODUCT_QB4200A35,
        brdQB4300K160T = ZP_PRODUCT_QB4300K160T,
        brdQB4300K410T = ZP_PRODUCT_QB4300K410T,
        brdQM5200A4 = ZP_PRODUCT_QM5200A4,
        brdQM5200A7 = ZP_PRODUCT_QM5200A7,
        brdQM5300A5 = ZP_PRODUCT_QM5300A5,
        brdQB4400A50 = ZP_PRODUCT_QB4400A50,
        brdQB4400A200 = ZP_PRODUCT_QB4400A200,
        brdQB4500A75 = ZP_PRODUCT_QB4500A75,
        brdQB4500A200 = ZP_PRODUCT_QB4500A200,
        brdQB4600A75T = ZP_PRODUCT_QB4600A75T,
        brdQB4600A200T = ZP_PRODUCT_QB4600A200T,
        brdQB4700 = ZP_PRODUCT_QB4700,
        brdTRXBARE = ZP_PRODUCT_TRXBARE,
        brdQB5100KU060 = ZP_PRODUCT_QB5100KU060,
        brdQB5100KU085 = ZP_PRODUCT_QB5100KU085,
        brdQB5100KU115 = ZP_PRODUCT_QB5100KU115,
        brdQB5100SECONDARY = ZP_PRODUCT_QB5100SECONDARY,
        brdQB4500MTA75 = ZP_PRODUCT_QB4500MTA75,
        brdQB4500MTA200 = ZP_PRODUCT_QB4500MTA200,
        brdQB1700 = ZP_PRODUCT_QB1700,
        brdQB5200AU25P = ZP_PRODUCT_QB5200AU25P,
        brdQB5300AU25P = ZP_PRODUCT_QB5300AU25P,
        brdTRX6100 = ZP_PRODUCT_TRX6100,
        brdQB5400KU11P = ZP_PRODUCT_QB5400KU11P,
        brdQB5500AU15P = ZP_PRODUCT_QB5500AU15P,
    };

    // The first and last cached or checked address of each endpoint kind.
    static constexpr int32_t WireInFirst = 0x00, WireInLast = 0x1F;
    static constexpr int32_t WireOutFirst = 0x20, WireOutLast = 0x3F;
    static constexpr int32_t TriggerInFirst = 0x40, TriggerInLast = 0x5F;
    static constexpr int32_t TriggerOutFirst = 0x60, TriggerOutLast = 0x7F;
    static constexpr int32_t PipeInFirst = 0x80, PipeInLast = 0x9F;
    static constexpr int32_t PipeOutFirst = 0xA0, PipeOutLast = 0xBF;

    // Receives (maximum, current, context) as an FPGA configuration advances.
    using ProgressCallback = void (*)(int32_t maximum, int32_t current, void* context);
};

// The fixed message of an error code: "Operation completed successfully" for 0 down to
// "TRX link error" for -21; nullptr for any code outside that range.
const char* zpGetErrorMessage(int32_t code);
