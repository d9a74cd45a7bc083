// The sensors of the USB 3.0 boards: one 512-byte block of raw readings, turned into a list of
// named values chosen by the board's model and, on some models, by information byte 2.
#include "zpCUsb3Tavrel.h"

#include "WinUsbConnection.h"
#include "zpUsb3SensorFormats.h"
#include "zpUsb3Wire.h"

#include <array>
#include <span>

using namespace zpUsb3;

namespace
{

// Each value selects one decoder in Reading. A value added here without a case there reads as 0.
enum class Format : uint8_t
{
    V14,
    V14Raw, // the 14-bit number itself, before its scale
    I14,
    T13,
    U10,
    U11,
    S10,
    S16,
    U16,
    L11,
    L11U,
    Bit,
};

// Which boards of a model show a row, by their information byte 2.
enum class When : uint8_t
{
    Always,
    Is0,
    Is1,
    Not1,
    Is2,
    Is1Or2,
    Not1Or2,
};

// One line of a board's sensor list. The shown value is the decoded reading * times / divide +
// plus, so the defaults 1, 1 and 0 leave the reading as decoded. Member order matters because the
// helpers below fill the struct by position.
struct Row
{
    const char* name;
    const char* description;
    zpEDeviceSensorType type;
    double min;
    double max;
    // Handed to AddSensor with the range, and for U10 also the scale itself: changing the step of
    // a U10 row changes its value.
    double step;
    Format format;
    // Byte offset into the 512-byte block. Its type stops at 255, so a row cannot start in the
    // upper half.
    uint8_t at;
    uint8_t mask = 0;
    double times = 1;
    double divide = 1;
    double plus = 0;
    When when = When::Always;

    // Works on a copy, so shared rows such as Supply33 stay unchanged and calls can be chained in
    // the constant tables. A second Times on the same row replaces the factor and does not
    // multiply it. DividedBy, Plus and Only work the same way.
    constexpr Row Times(double factor) const
    {
        Row row = *this;
        row.times = factor;
        return row;
    }
    constexpr Row DividedBy(double divisor) const
    {
        Row row = *this;
        row.divide = divisor;
        return row;
    }
    constexpr Row Plus(double offset) const
    {
        Row row = *this;
        row.plus = offset;
        return row;
    }
    constexpr Row Only(When condition) const
    {
        Row row = *this;
        row.when = condition;
        return row;
    }
};

constexpr Row Voltage(const char* name, const char* description, double min, double max, double step,
                      Format format, uint8_t at)
{
    return {name, description, zpDEVICESENSOR_VOLTAGE, min, max, step, format, at};
}
constexpr Row Current(const char* name, const char* description, double min, double max, double step,
                      Format format, uint8_t at)
{
    return {name, description, zpDEVICESENSOR_CURRENT, min, max, step, format, at};
}
constexpr Row Temperature(const char* name, const char* description, double min, double max, double step,
                          Format format, uint8_t at)
{
    return {name, description, zpDEVICESENSOR_TEMPERATURE, min, max, step, format, at};
}
// The common shapes: a supply voltage below 3.5 V, a supply current, a 13-bit temperature, a flag.
constexpr Row V(const char* name, const char* description, uint8_t at)
{
    return Voltage(name, description, 0, 3.5, 0.00030518, Format::V14, at);
}
constexpr Row I(const char* name, const char* description, uint8_t at)
{
    // The step is I14's scale rounded: 1.90735e-05 / 0.005 is about 0.0038147.
    return Current(name, description, 0, 60, 0.003815, Format::I14, at);
}
constexpr Row T(const char* name, const char* description, uint8_t at)
{
    // T13 spans -4096 to 4095 counts of 0.0625, which is -256 to just under 256.
    return Temperature(name, description, -256, 255, 0.0625, Format::T13, at);
}
constexpr Row Flag(const char* name, const char* description, uint8_t mask, uint8_t at)
{
    // The mask comes before the offset in the parameters but after it in Row. Both are uint8_t, so
    // swapped arguments would still compile.
    return {name, description, zpDEVICESENSOR_BOOL, 0, 1, 1, Format::Bit, at, mask};
}
// The reading is the supply voltage less 2.5 V: bytes 0x0A 0x3D are 2621 counts, about 0.8 V,
// shown as 3.3 V.
constexpr Row Supply33 = V("+3.3 Voltage", "+3.3 Supply Voltage", 28).Plus(2.5);
constexpr Row BoardTemp1 = T("Board Temp #1", "Board Temperature", 26);
constexpr Row BoardTemp2 = T("Board Temp #2", "Board Temperature", 56);

// Row order is the order in which sensors are added to the list. Offsets belong to the model: the
// FPGA temperature is at 52 here and in kQB1700, but at 22 in the other tables that have one.
constexpr Row kQB5400[] = {
    V("VIO1 Voltage", "VIO1 Supply Voltage", 24),
    V("VIO2 Voltage", "VIO2 Supply Voltage", 22),
    V("VIO3 Voltage", "VIO3 Supply Voltage", 20),
    Voltage("VDCIN Voltage", "VDCIN Input Voltage", 0, 80, 0.0001, Format::L11U, 66),
    Supply33,
    V("+1.8 Voltage", "+1.8 Supply Voltage", 12),
    V("+0.9 MGTAVCC Voltage", "+0.9 MGTAVCC Supply Voltage", 14),
    V("+1.8 MGTVCCAUX Voltage", "+1.8 MGTVCCAUX Supply Voltage", 16),
    V("+1.2 MGTAVTT Voltage", "+1.2 MGTAVTT Supply Voltage", 18),
    V("+0.6 DDR VTT Voltage", "+0.6 DDR VTT Voltage", 40),
    V("+0.6 DDR VREF Voltage", "+0.6 DDR VREF Voltage", 42),
    V("+2.5 DDR Voltage", "+2.5 DDR Voltage", 44),
    V("+1.2 DDR Voltage", "+1.2 DDR Voltage", 46),
    Voltage("FPGA Core Voltage", "FPGA Core Supply Voltage", 0, 48, 0.001953, Format::U16, 62),
    Current("FPGA Core Current", "FPGA Core Supply Current", 0, 40, 0.0001, Format::L11U, 64),
    T("FPGA Temp", "FPGA Die Temperature", 52),
    Temperature("VCCINT Regulator Temp", "VCCINT Regulator Temperature", -50, 150, 1, Format::L11U, 68),
    BoardTemp1,
    BoardTemp2,
};

// Rows sharing a name carry Is1 and Not1, so just one of each pair is shown; for the core voltage
// and current the pair differs in format, not offset. The +5.0 row doubles its reading, so 8192
// counts decode to 2.5 V and show as 5 V, and its step is twice V14's scale.
constexpr Row kQB1700[] = {
    Voltage("+5.0 Voltage", "+5.0 Supply Voltage", 0, 7, 0.00061036, Format::V14, 10)
        .Times(2)
        .Only(When::Is0),
    V("+1.8 Voltage", "+1.8 Supply Voltage", 12),
    V("+0.9 MGTAVCC Voltage", "+0.9 MGTAVCC Supply Voltage", 16),
    V("+1.8 MGT Voltage", "+1.8 MGT Supply Voltage", 18),
    V("+1.2 MGTAVTT Voltage", "+1.2 MGTAVTT Supply Voltage", 20),
    V("VIO1 Voltage", "VIO1 Supply Voltage", 22).Only(When::Is1),
    V("VIO1 Voltage", "VIO1 Supply Voltage", 24).Only(When::Not1),
    V("VIO2 Voltage", "VIO2 Supply Voltage", 22),
    V("+0.6 DDR VTT Voltage", "+0.6 DDR VTT Voltage", 40),
    V("+0.6 DDR VREF Voltage", "+0.6 DDR VREF Voltage", 42),
    V("+2.5 DDR Voltage", "+2.5 DDR Voltage", 44),
    V("+1.2 DDR Voltage", "+1.2 DDR Voltage", 46),
    Voltage("FPGA Core Voltage", "FPGA Core Supply Voltage", 0, 48, 0.001953, Format::U16, 62)
        .Only(When::Is1),
    Voltage("FPGA Core Voltage", "FPGA Core Supply Voltage", 0, 4, 0.0001220703125, Format::S16, 62)
        .Only(When::Not1),
    Current("FPGA Core Current", "FPGA Core Supply Current", 0, 40, 0.0001, Format::L11U, 64).Only(When::Is1),
    Current("FPGA Core Current", "FPGA Core Supply Current", 0, 40, 0.0001, Format::L11, 64).Only(When::Not1),
    BoardTemp1,
    BoardTemp2,
    T("FPGA Temp", "FPGA Die Temperature", 52),
    Flag("VIO Ok", "VIO Supply Ok", 0x02, 60).Only(When::Is1),
};

// VDC is multiplied by 11, and its maximum and step are 3.5 and 0.00030518 times 11. Offset 18 is
// one reading under two names, chosen by information byte 2. The U10 rows are scaled by their
// step: 480 counts at 0.025 are 12 V.
constexpr Row kQB5200[] = {
    Voltage("VDC Voltage", "VDC Supply Voltage", 0, 38.5, 0.00335698, Format::V14, 10).Times(11),
    Supply33,
    V("VIO1 Voltage", "VIO1 Supply Voltage", 12),
    V("VIO2 Voltage", "VIO2 Supply Voltage", 14),
    V("VIO3 Voltage", "VIO3 Supply Voltage", 16),
    V("+1.8 Voltage", "+1.8 Supply Voltage", 18).Only(When::Is1),
    V("+1.8 S2 Voltage", "+1.8 S2 Supply Voltage", 18).Only(When::Not1),
    V("+0.9 MGTAVCC Voltage", "+0.9 MGTAVCC Supply Voltage", 20),
    Voltage("Vccint Regulator Vin", "Vccint Regulator Vin", 0, 25.6, 0.025, Format::U10, 62),
    Voltage("FPGA Core Voltage", "FPGA Core Voltage", 0, 1.28, 0.00125, Format::U10, 64),
    Current("FPGA Core Current", "FPGA Core Supply Current", 0, 64, 0.0625, Format::U10, 66),
    T("Board Temp", "Board Temperature", 26),
    Temperature("Vccint Regulator Temp", "Vccint Regulator temp", -256, 255, 1, Format::S10, 68),
    T("FPGA Temp", "FPGA Die Temperature", 22),
};

// No row here depends on information byte 2. The flags are spread over bytes 60 and 61, and the
// same mask 0x08 means VIO3 in byte 60 and VIO1 in byte 61.
constexpr Row kQB5300[] = {
    Supply33,
    V("VIO1 Voltage", "VIO1 Supply Voltage", 10),
    V("VIO2 Voltage", "VIO2 Supply Voltage", 12),
    V("VIO3 Voltage", "VIO3 Supply Voltage", 14),
    V("+0.9V MGTAVCC Voltage", "+0.9V MGTAVCC Supply Voltage", 16),
    V("+1.2V MGTAVTT Voltage", "+1.2V MGTAVTT Supply Voltage", 18),
    V("+1.2V DDR Voltage", "+1.2V DDR Supply Voltage", 20),
    Voltage("Vccint Regulator Vin", "Vccint Regulator Vin", 0, 25.6, 0.025, Format::U10, 62),
    Voltage("FPGA Core Voltage", "FPGA Core Voltage", 0, 1.28, 0.00125, Format::U10, 64),
    Current("FPGA Core Current", "FPGA Core Supply Current", 0, 64, 0.0625, Format::U10, 66),
    T("Board Temp", "Board Temperature", 26),
    Temperature("Vccint Regulator Temp", "Vccint Regulator Temperature", -256, 255, 1, Format::S10, 68),
    T("FPGA Temp", "FPGA Die Temperature", 22),
    Flag("VIO1 Ok", "VIO1 Supply Ok", 0x08, 61),
    Flag("VIO2 Ok", "VIO2 Supply Ok", 0x80, 60),
    Flag("VIO3 Ok", "VIO3 Supply Ok", 0x08, 60),
    Flag("+1.8V Ok", "+1.8V Supply Ok", 0x10, 61),
    Flag("+5V Ok", "+5V Supply Ok", 0x20, 61),
    Flag("Power Good", "All Power Good", 0x40, 61),
};

// Four bits of byte 60 are all this model shows; its list has no measured voltages, currents or
// temperatures.
constexpr Row kQB5500[] = {
    Flag("QB5500 Power Good", "QB5500 Power Good", 0x01, 60),
    Flag("MGTAVCC Ok", "MGTAVCC Supply Ok", 0x02, 60),
    Flag("+1.2V DDR Ok", "+1.2V DDR Supply Ok", 0x04, 60),
    Flag("+2.5V Ok", "+2.5V Supply Ok", 0x08, 60),
};

// VDC is scaled by 29.89 / 4.99, about 5.99: a decoded 2 V is shown as 11.98 V, and the maximum is
// 3.5 V times that ratio. The core voltage uses S16, where 8192 counts are 1 V.
constexpr Row kQB5100[] = {
    Supply33,
    V("+1.8 Voltage", "+1.8 Supply Voltage", 46),
    V("+1.2 DDR Voltage", "+1.2 DDR Supply Voltage", 50),
    I("+1.2 DDR Current", "+1.2 DDR Supply Current", 54),
    V("+1.2 MGTAVTT Voltage", "+1.2 MGTAVTT Supply Voltage", 16),
    I("+1.2 MGTAVTT Current", "+1.2 MGTAVTT Supply Current", 20),
    V("+1.0 MGTAVCC Voltage", "+1.0 MGTAVCC Supply Voltage", 14),
    I("+1.0 MGTAVCC Current", "+1.0 MGTAVCC Supply Current", 12),
    Voltage("FPGA Core Voltage", "FPGA Core Supply Voltage", 0, 4, 0.0001220703125, Format::S16, 62),
    Current("FPGA Core Current", "FPGA Core Supply Current", 0, 40, 0.0001, Format::L11, 64),
    V("VIO1 Voltage", "VIO1 Supply Voltage", 40),
    V("VIO2 Voltage", "VIO2 Supply Voltage", 42),
    Voltage("VDC Voltage", "VDC Supply Voltage", 0, 20.96492985971944, 0.0018280220841683367, Format::V14, 48)
        .Times(29.89)
        .DividedBy(4.99),
    BoardTemp1,
    BoardTemp2,
    T("FPGA Temp", "FPGA Die Temperature", 22),
    Flag("MGTAVCC Ok", "MGTAVCC Supply Ok", 0x01, 66),
};

// The +1.0 current has three sources. Information byte 2 equal to 1 takes offset 18 as V14 times
// 30.75, so a decoded 0.4 is 12.3 A; 2 takes offset 64 as U11; any other value takes offset 20 as
// I14. Offset 20 is a voltage for 1 and 2, so the conditions must stay exclusive.
constexpr Row kQB4300[] = {
    Voltage("VDC Voltage", "VDC Supply Voltage", 0, 6, 0.00061036, Format::V14, 40).Times(2),
    Supply33,
    I("+3.3 Current", "+3.3 Supply Current", 12),
    V("+2.0 Voltage", "+2.0 Supply Voltage", 52),
    V("+1.8 Voltage", "+1.8 Supply Voltage", 50),
    V("+1.5 Voltage", "+1.5 Supply Voltage", 48),
    I("+1.5 Current", "+1.5 Supply Current", 16),
    V("+1.2 Voltage", "+1.2 Supply Voltage", 54),
    V("+1.0 Voltage", "+1.0 Supply Voltage", 20).Only(When::Is1Or2),
    Current("+1.0 Current", "+1.0 Supply Current", 0, 25, 0.009384285, Format::V14, 18)
        .Times(30.75)
        .Only(When::Is1),
    Current("+1.0 Current", "+1.0 Supply Current", 0, 25, 0.009384285, Format::U11, 64).Only(When::Is2),
    I("+1.0 Current", "+1.0 Supply Current", 20).Only(When::Not1Or2),
    V("Vadj1 Voltage", "Vadj1 Supply Voltage", 42),
    V("Vadj2 Voltage", "Vadj2 Supply Voltage", 44),
    V("Vadj3 Voltage", "Vadj3 Supply Voltage", 46),
    BoardTemp1,
    BoardTemp2,
    T("FPGA Temp", "FPGA Die Temperature", 22),
    Flag("+3.3 Ok", "+3.3 Supply Ok", 0x02, 60),
    Flag("Vadj Ok", "Vadj Supply Ok", 0x04, 60),
    Flag("Peripheral Present", "Peripheral Present", 0x08, 60),
};

// Offsets differ from kQB4300 despite the similar names: 18 is the +2.0 voltage here. Offset 54 is
// the +1.0 voltage when information byte 2 is 1 and the +1.0 current otherwise. The FMC 12 V row
// starts from the raw count, so its factor is the whole scale: 7308 counts * 0.001642 are about 12
// V.
constexpr Row kQB4100[] = {
    Voltage("VDC Voltage", "VDC Supply Voltage", 0, 6, 0.00061036, Format::V14, 40).Times(2),
    Supply33,
    I("+3.3 Current", "+3.3 Supply Current", 12),
    V("+2.0 Voltage", "+2.0 Supply Voltage", 18),
    V("+1.8 Voltage", "+1.8 Supply Voltage", 50),
    V("+1.5 Voltage", "+1.5 Supply Voltage", 48),
    V("+1.2 Voltage", "+1.2 Supply Voltage", 20),
    V("+1.0 Voltage", "+1.0 Supply Voltage", 54).Only(When::Is1),
    Current("+1.0 Current", "+1.0 Supply Current", 0, 25, 0.009384285, Format::V14, 52)
        .Times(30.75)
        .Only(When::Is1),
    I("+1.0 Current", "+1.0 Supply Current", 54).Only(When::Not1),
    V("FMC VIO Voltage", "FMC VIO Supply Voltage", 14),
    Voltage("FMC 12v Voltage", "FMC +12 Supply Voltage", 0, 18.92, 0.001642, Format::V14Raw, 16)
        .Times(0.001642),
    I("FMC Vadj Current", "FMC Vadj Supply Current", 46),
    BoardTemp1,
    BoardTemp2,
    T("FPGA Temp", "FPGA Die Temperature", 22),
    Flag("+3.3 Ok", "+3.3 Supply Ok", 0x10, 60),
    Flag("FMC Vadj Ok", "FMC Vadj Supply Ok", 0x10, 61),
    Flag("FMC PRSNT_M2C_L", "FMC PRSNT_M2C_L", 0x01, 61),
    Flag("FMC CLKDIR", "FMC CLKDIR", 0x02, 61),
};

// The spans view constant arrays, so nothing is copied. A product not listed gets an empty span,
// for which GetDeviceSensors still returns NoError, with an empty list.
std::span<const Row> RowsOf(int32_t baseProduct)
{
    switch (baseProduct)
    {
    case 59:
        return kQB5400;
    case 55:
        return kQB1700;
    case 56:
        return kQB5200;
    case 57:
        return kQB5300;
    case 60:
        return kQB5500;
    case 49:
    case 50:
    case 51:
        return kQB5100;
    case 36:
    case 37:
        return kQB4300;
    case 28:
    case 29:
    case 30:
        return kQB4100;
    default:
        return {};
    }
}

bool Applies(When when, uint32_t infoByte2)
{
    switch (when)
    {
    case When::Always:
        return true;
    case When::Is0:
        return infoByte2 == 0;
    case When::Is1:
        return infoByte2 == 1;
    case When::Not1:
        return infoByte2 != 1;
    case When::Is2:
        return infoByte2 == 2;
    case When::Is1Or2:
        return infoByte2 == 1 || infoByte2 == 2;
    case When::Not1Or2:
        return infoByte2 != 1 && infoByte2 != 2;
    }
    return false;
}

// Decodes without the row's times, divide and plus, which the caller applies.
double Reading(const Row& row, SensorBlock block)
{
    switch (row.format)
    {
    case Format::V14:
        return V14(block, row.at);
    case Format::V14Raw:
        return RawV14(block, row.at);
    case Format::I14:
        return I14(block, row.at);
    case Format::T13:
        return T13(block, row.at);
    case Format::U10:
        return U10(block, row.at, row.step);
    case Format::U11:
        return U11(block, row.at);
    case Format::S10:
        return S10(block, row.at);
    case Format::S16:
        return S16(block, row.at);
    case Format::U16:
        return U16(block, row.at);
    case Format::L11:
        return L11(block, row.at);
    case Format::L11U:
        return L11U(block, row.at);
    case Format::Bit:
        return Bit(block, row.at, row.mask);
    }
    return 0;
}

// Must equal the extent of SensorBlock, or the array would not convert to the fixed-size span.
constexpr size_t kSensorBlockSize = 512;

} // namespace

int32_t zpCUsb3Tavrel::GetDeviceSensors(zpCDeviceSensors& sensors)
{
    if (!IsOpen())
        return DeviceNotOpen;
    // Tested before the transfer, so a board whose sensorsPresent is 0 is not asked for the block.
    if (m_usbInfo.sensorsPresent == 0)
        return UnsupportedFeature;
    std::array<uint8_t, kSensorBlockSize> block{};
    // The whole block comes in one control transfer. The caller's list is cleared after it
    // succeeds, so every failure return leaves the old list as it was.
    if (Connection().ControlIn(REQ_SENSORS, 0, 0, block.size(), block.data()) != USB_OK)
        return Failed;
    sensors.clear();
    for (const Row& row : RowsOf(m_baseProduct))
    {
        if (!Applies(row.when, m_usbInfo.infoByte2))
            continue;
        const double value = Reading(row, block) * row.times / row.divide + row.plus;
        AddSensor(sensors, row.name, row.description, row.type, row.min, row.max, row.step, value);
    }
    return NoError;
}
