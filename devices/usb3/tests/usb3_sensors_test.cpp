// The sensors of the USB 3.0 boards: the reading formats, and for each model group the list and
// values decoded from one fixed sensor block. The expected values are worked out by hand from the
// raw bytes of the block below.
#include "usb3fixture.h"
#include "zpUsb3SensorFormats.h"

#include <cmath>

namespace
{

using Bytes = std::vector<uint8_t>;

// The factors are repeated here as plain numbers, so that a changed factor in the decoders fails
// these tests instead of moving the expected values along with it.
constexpr double kV = 0.00030518;          // V14 volts per count
constexpr double kI = 1.90735e-05 / 0.005; // I14 amperes per count
constexpr double kT = 0.0625;              // T13 degrees per count

// The fixed block: at every even offset n from 10 to 56 the 14-bit (and 13-bit) reading n * 100;
// flag bytes 0x8A at 60 and 0x19 at 61; the words 0x0203 at 62, 0xF0C8 at 64, 0xF4C8 at 66 and
// 0x0305 at 68.
std::array<uint8_t, 512> FixedBlock()
{
    // The braces zero the whole block, so the offsets that nothing below writes (0 to 9, 58 and
    // 59, and 70 onwards) read as zero. A table row pointing at one of them would show up as a
    // wrong value.
    std::array<uint8_t, 512> b{};
    // High byte first: n = 26 gives 2600 = 0x0A28, stored as 0x0A, 0x28. The largest reading, 5600
    // = 0x15E0, stays far below 16384, so V14 sees positive numbers throughout. T13 takes bit 0x10
    // of the first byte as its sign, so from offset 42 on (4200 = 0x1068) the same bytes are a
    // negative temperature.
    for (size_t n = 10; n <= 56; n += 2)
    {
        b[n] = static_cast<uint8_t>(n * 100 >> 8);
        b[n + 1] = static_cast<uint8_t>(n * 100 & 0xFF);
    }
    // Both flag bytes mix set and clear bits (0x8A is 1000 1010, 0x19 is 0001 1001), so the flag
    // sensors below expect ones as well as zeros and a wrong mask has a chance to show.
    b[60] = 0x8A;
    b[61] = 0x19;
    // From here on the low byte comes first, the opposite of the readings above. This word is
    // 0x0203 = 515, the count behind the core voltages and regulator inputs written as 515 times a
    // step.
    b[62] = 0x03, b[63] = 0x02;
    // The top five bits of 0xF0C8 are the exponent -2 and the low eleven are 200, so L11 gives 200
    // / 4 = 50. A format that only masks the low bits gives the plain count 200 from the same
    // word.
    b[64] = 0xC8, b[65] = 0xF0;
    // This word differs from the one before only in bit 0x400, the sign of an L11 mantissa.
    // Unsigned, it is 1224 / 4 = 306; signed, it would be (1224 - 2048) / 4 = -206. The 306 volts
    // expected of the QB5400 input therefore prove that its row uses the unsigned format.
    b[66] = 0xC8, b[67] = 0xF4;
    // 0x0305 is 773 with a zero exponent in the L11 formats. As nine-bit two's complement only
    // 0x105 = 261 is left, with its sign bit set, which makes 261 - 512 = -251.
    b[68] = 0x05, b[69] = 0x03;
    return b;
}

// T13 of the fixed block: 2200 and 2600 stand as they are; 5200 (0x1450) and 5600 (0x15E0) have
// bit 0x10 of their first byte set, so they are 0x450 - 4096 and 0x5E0 - 4096.
constexpr double kFpgaTemp22 = 2200 * kT;            // 137.5
constexpr double kBoardTemp26 = 2600 * kT;           // 162.5
constexpr double kTemp52 = (0x450 - 4096) * kT;      // -187
constexpr double kBoardTemp56 = (0x5E0 - 4096) * kT; // -162
// The 2.5 is added after scaling: 2800 counts are 0.8545 V, so the sensor shows 3.3545 V. Scaling
// the sum instead would give a different value.
constexpr double kSupply33 = 2800 * kV + 2.5;

// One line of an expected list. The position in the list matters too, because ExpectSensors
// compares index by index and takes the index as the sensor's id.
struct Expected
{
    std::string name;
    double value;
};

// Each format is decoded alone from a few bytes, apart from any model's table. When this test
// passes and a model list below fails, the fault lies in the table's offset, format or factor, not
// in the decoding.
TEST(Usb3SensorFormats, ReadingsFromTheirBytes)
{
    struct Case
    {
        const char* name;
        Bytes bytes; // at offset 0
        // A plain function pointer is enough because the lambdas capture nothing. They hide the
        // extra arguments that some formats need, such as the step of U10 and the mask of Bit.
        double (*decode)(zpUsb3::SensorBlock);
        double value;
    };
    using namespace zpUsb3;
    // The rows sit on the sign and mask edges. V14 has its sign in bit 0x40 of the first byte, so
    // 0x7FFF is 0x7FFF - 0x8000 = -1 count and 0x3FFF is the largest value, while bit 0x80 is
    // dropped. T13 turns 0x0190 = 400 into 25 degrees and 0x1FFF into -1 count. The remaining
    // formats read the low byte first: L11 splits 0x0803 into exponent 1 and mantissa 3, giving 6,
    // and S10 reads 0x03FF as -1 and 0x012C as 300.
    const std::vector<Case> cases = {
        {"V14 negative one", {0x7F, 0xFF}, [](SensorBlock b) { return V14(b, 0); }, -0.00030518},
        {"V14 largest", {0x3F, 0xFF}, [](SensorBlock b) { return V14(b, 0); }, 16383 * 0.00030518},
        {"V14 ignores bit 7", {0x80, 0x10}, [](SensorBlock b) { return V14(b, 0); }, 16 * 0.00030518},
        {"I14", {0x01, 0x00}, [](SensorBlock b) { return I14(b, 0); }, 256 * 1.90735e-05 / 0.005},
        {"T13 25 degrees", {0x01, 0x90}, [](SensorBlock b) { return T13(b, 0); }, 25.0},
        {"T13 negative", {0x1F, 0xFF}, [](SensorBlock b) { return T13(b, 0); }, -0.0625},
        {"L11 exponent -2", {0xC8, 0xF0}, [](SensorBlock b) { return L11(b, 0); }, 50.0},
        {"L11U exponent -2", {0xC8, 0xF0}, [](SensorBlock b) { return L11U(b, 0); }, 50.0},
        {"L11 negative mantissa", {0xC8, 0xF4}, [](SensorBlock b) { return L11(b, 0); }, -206.0},
        {"L11U unsigned mantissa", {0xC8, 0xF4}, [](SensorBlock b) { return L11U(b, 0); }, 306.0},
        {"L11 positive exponent", {0x03, 0x08}, [](SensorBlock b) { return L11(b, 0); }, 6.0},
        {"S10 negative", {0xFF, 0x03}, [](SensorBlock b) { return S10(b, 0); }, -1.0},
        {"S10 positive", {0x2C, 0x01}, [](SensorBlock b) { return S10(b, 0); }, 300.0},
        {"S16 negative", {0x00, 0x80}, [](SensorBlock b) { return S16(b, 0); }, -32768 * 0.0001220703125},
        {"U16", {0xFF, 0xFF}, [](SensorBlock b) { return U16(b, 0); }, 65535 * 0.001953},
        {"U10 keeps ten bits", {0xFF, 0xFF}, [](SensorBlock b) { return U10(b, 0, 0.025); }, 1023 * 0.025},
        {"U11 keeps eleven bits", {0xFF, 0xFF}, [](SensorBlock b) { return U11(b, 0); }, 2047 * 0.0625},
        {"bit set", {0x02}, [](SensorBlock b) { return Bit(b, 0, 0x02); }, 1.0},
        {"bit clear", {0x02}, [](SensorBlock b) { return Bit(b, 0, 0x04); }, 0.0},
    };
    for (const Case& c : cases)
    {
        // A new zeroed block for each row keeps the bytes of a longer row from leaking into a
        // shorter one, such as the one-byte rows for Bit.
        std::array<uint8_t, 512> block{};
        std::copy(c.bytes.begin(), c.bytes.end(), block.begin());
        EXPECT_DOUBLE_EQ(c.decode(block), c.value) << c.name;
    }
}

class Usb3SensorsTest : public Usb3Test
{
protected:
    // Replaces the board of an earlier call by one that carries the fixed block, and returns the
    // opened device. infoByte2 selects the variant within a model, and capabilities is what the
    // board reports about itself. A device returned earlier loses its board here, so it must not
    // be used for requests afterwards.
    std::unique_ptr<zpCTavrel> OpenWith(int32_t product, uint8_t infoByte2, uint8_t capabilities = 0)
    {
        // The boards plugged here share one serial number, so the old one has to go before the new
        // one arrives. On the first call no board is there yet.
        if (board_)
            m_bus.Unplug(board_);
        zpTUsb3SimBoardOptions options;
        options.infoByte2 = infoByte2;
        options.capabilities = capabilities;
        options.sensorBlock = FixedBlock();
        Plug(product, "SIM0000001", options);
        auto device = Open();
        // Drops the requests made while opening, so that a test sees only the traffic it causes
        // itself.
        ClearLog();
        return device;
    }
};

// Compares a decoded list with the expected one in order. The ASSERT for the size leaves only this
// helper, not the calling test, so a loop over models carries on with the next one.
void ExpectSensors(const zpCDeviceSensors& sensors, const std::vector<Expected>& expected,
                   const std::string& what)
{
    // The sizes must agree before the loop, which indexes both lists by the same i.
    ASSERT_EQ(sensors.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(sensors[i].name, expected[i].name) << what << " #" << i;
        // The tolerance grows with the value, and the added 1 keeps it above zero for flags that
        // are 0. For 306 it is about 3.1e-7, far less than one count of any format used here.
        EXPECT_NEAR(sensors[i].value, expected[i].value, 1e-9 * (1 + std::fabs(expected[i].value)))
            << what << " " << expected[i].name;
        // Ids are the positions in the list, counted from 0 without gaps.
        EXPECT_EQ(sensors[i].id, static_cast<int32_t>(i)) << what;
    }
}

// All models read the same block, so only their tables make the difference: the reading at offset
// 12 is +1.8 on a QB5400 but VIO1 on a QB5200. Swapped offsets show up because nearly every offset
// holds a different number.
TEST_F(Usb3SensorsTest, EachModelGroupListsItsSensorsWithTheirValues)
{
    struct Case
    {
        const char* what;
        int32_t product;
        // Picks the table within a product. With 0 a QB1700 has a +5.0 sensor and takes VIO1 from
        // offset 24; with 1 the +5.0 row is gone, VIO1 comes from offset 22, the core voltage has
        // another step and a VIO Ok flag is added at the end.
        uint8_t infoByte2;
        std::vector<Expected> sensors;
    };
    // A count divided by 100 is the offset it was read from, so 2400 * kV is the V14 reading at
    // offset 24. A further factor belongs to that sensor alone, such as the 11 of the QB5200 VDC:
    // 1000 * kV * 11 = 3.357 V. The three QB4300 variants differ in their +1.0 rows: variant 0 has
    // only a current, variant 1 adds the voltage and computes the current as 1800 * kV * 30.75,
    // and variant 2 takes it from a word as 200 * 0.0625 = 12.5.
    const std::vector<Case> cases = {
        {"QB5400",
         ZP_PRODUCT_QB5400KU11P,
         0,
         {{"VIO1 Voltage", 2400 * kV},
          {"VIO2 Voltage", 2200 * kV},
          {"VIO3 Voltage", 2000 * kV},
          {"VDCIN Voltage", 306},
          {"+3.3 Voltage", kSupply33},
          {"+1.8 Voltage", 1200 * kV},
          {"+0.9 MGTAVCC Voltage", 1400 * kV},
          {"+1.8 MGTVCCAUX Voltage", 1600 * kV},
          {"+1.2 MGTAVTT Voltage", 1800 * kV},
          {"+0.6 DDR VTT Voltage", 4000 * kV},
          {"+0.6 DDR VREF Voltage", 4200 * kV},
          {"+2.5 DDR Voltage", 4400 * kV},
          {"+1.2 DDR Voltage", 4600 * kV},
          {"FPGA Core Voltage", 515 * 0.001953},
          {"FPGA Core Current", 50},
          {"FPGA Temp", kTemp52},
          {"VCCINT Regulator Temp", 773},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56}}},
        {"QB1700 variant 0",
         ZP_PRODUCT_QB1700,
         0,
         {{"+5.0 Voltage", 1000 * kV * 2},
          {"+1.8 Voltage", 1200 * kV},
          {"+0.9 MGTAVCC Voltage", 1600 * kV},
          {"+1.8 MGT Voltage", 1800 * kV},
          {"+1.2 MGTAVTT Voltage", 2000 * kV},
          {"VIO1 Voltage", 2400 * kV},
          {"VIO2 Voltage", 2200 * kV},
          {"+0.6 DDR VTT Voltage", 4000 * kV},
          {"+0.6 DDR VREF Voltage", 4200 * kV},
          {"+2.5 DDR Voltage", 4400 * kV},
          {"+1.2 DDR Voltage", 4600 * kV},
          {"FPGA Core Voltage", 515 * 0.0001220703125},
          {"FPGA Core Current", 50},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kTemp52}}},
        {"QB1700 variant 1",
         ZP_PRODUCT_QB1700,
         1,
         {{"+1.8 Voltage", 1200 * kV},
          {"+0.9 MGTAVCC Voltage", 1600 * kV},
          {"+1.8 MGT Voltage", 1800 * kV},
          {"+1.2 MGTAVTT Voltage", 2000 * kV},
          {"VIO1 Voltage", 2200 * kV},
          {"VIO2 Voltage", 2200 * kV},
          {"+0.6 DDR VTT Voltage", 4000 * kV},
          {"+0.6 DDR VREF Voltage", 4200 * kV},
          {"+2.5 DDR Voltage", 4400 * kV},
          {"+1.2 DDR Voltage", 4600 * kV},
          {"FPGA Core Voltage", 515 * 0.001953},
          {"FPGA Core Current", 50},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kTemp52},
          {"VIO Ok", 1}}},
        {"QB5200",
         ZP_PRODUCT_QB5200AU25P,
         0,
         {{"VDC Voltage", 1000 * kV * 11},
          {"+3.3 Voltage", kSupply33},
          {"VIO1 Voltage", 1200 * kV},
          {"VIO2 Voltage", 1400 * kV},
          {"VIO3 Voltage", 1600 * kV},
          {"+1.8 S2 Voltage", 1800 * kV},
          {"+0.9 MGTAVCC Voltage", 2000 * kV},
          {"Vccint Regulator Vin", 515 * 0.025},
          {"FPGA Core Voltage", 200 * 0.00125},
          {"FPGA Core Current", 200 * 0.0625},
          {"Board Temp", kBoardTemp26},
          {"Vccint Regulator Temp", 261 - 512},
          {"FPGA Temp", kFpgaTemp22}}},
        {"QB5300",
         ZP_PRODUCT_QB5300AU25P,
         0,
         {{"+3.3 Voltage", kSupply33},
          {"VIO1 Voltage", 1000 * kV},
          {"VIO2 Voltage", 1200 * kV},
          {"VIO3 Voltage", 1400 * kV},
          {"+0.9V MGTAVCC Voltage", 1600 * kV},
          {"+1.2V MGTAVTT Voltage", 1800 * kV},
          {"+1.2V DDR Voltage", 2000 * kV},
          {"Vccint Regulator Vin", 515 * 0.025},
          {"FPGA Core Voltage", 200 * 0.00125},
          {"FPGA Core Current", 200 * 0.0625},
          {"Board Temp", kBoardTemp26},
          {"Vccint Regulator Temp", 261 - 512},
          {"FPGA Temp", kFpgaTemp22},
          {"VIO1 Ok", 1},
          {"VIO2 Ok", 1},
          {"VIO3 Ok", 1},
          {"+1.8V Ok", 1},
          {"+5V Ok", 0},
          {"Power Good", 0}}},
        {"QB5500",
         ZP_PRODUCT_QB5500AU15P,
         0,
         {{"QB5500 Power Good", 0}, {"MGTAVCC Ok", 1}, {"+1.2V DDR Ok", 0}, {"+2.5V Ok", 1}}},
        {"QB5100",
         ZP_PRODUCT_QB5100KU085,
         0,
         {{"+3.3 Voltage", kSupply33},
          {"+1.8 Voltage", 4600 * kV},
          {"+1.2 DDR Voltage", 5000 * kV},
          {"+1.2 DDR Current", 5400 * kI},
          {"+1.2 MGTAVTT Voltage", 1600 * kV},
          {"+1.2 MGTAVTT Current", 2000 * kI},
          {"+1.0 MGTAVCC Voltage", 1400 * kV},
          {"+1.0 MGTAVCC Current", 1200 * kI},
          {"FPGA Core Voltage", 515 * 0.0001220703125},
          {"FPGA Core Current", 50},
          {"VIO1 Voltage", 4000 * kV},
          {"VIO2 Voltage", 4200 * kV},
          {"VDC Voltage", 4800 * kV * 29.89 / 4.99},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kFpgaTemp22},
          {"MGTAVCC Ok", 0}}},
        {"QB4300 variant 0",
         ZP_PRODUCT_QB4300K410T,
         0,
         {{"VDC Voltage", 4000 * kV * 2},
          {"+3.3 Voltage", kSupply33},
          {"+3.3 Current", 1200 * kI},
          {"+2.0 Voltage", 5200 * kV},
          {"+1.8 Voltage", 5000 * kV},
          {"+1.5 Voltage", 4800 * kV},
          {"+1.5 Current", 1600 * kI},
          {"+1.2 Voltage", 5400 * kV},
          {"+1.0 Current", 2000 * kI},
          {"Vadj1 Voltage", 4200 * kV},
          {"Vadj2 Voltage", 4400 * kV},
          {"Vadj3 Voltage", 4600 * kV},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kFpgaTemp22},
          {"+3.3 Ok", 1},
          {"Vadj Ok", 0},
          {"Peripheral Present", 1}}},
        {"QB4300 variant 1",
         ZP_PRODUCT_QB4300K160T,
         1,
         {{"VDC Voltage", 4000 * kV * 2},
          {"+3.3 Voltage", kSupply33},
          {"+3.3 Current", 1200 * kI},
          {"+2.0 Voltage", 5200 * kV},
          {"+1.8 Voltage", 5000 * kV},
          {"+1.5 Voltage", 4800 * kV},
          {"+1.5 Current", 1600 * kI},
          {"+1.2 Voltage", 5400 * kV},
          {"+1.0 Voltage", 2000 * kV},
          {"+1.0 Current", 1800 * kV * 30.75},
          {"Vadj1 Voltage", 4200 * kV},
          {"Vadj2 Voltage", 4400 * kV},
          {"Vadj3 Voltage", 4600 * kV},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kFpgaTemp22},
          {"+3.3 Ok", 1},
          {"Vadj Ok", 0},
          {"Peripheral Present", 1}}},
        {"QB4300 variant 2",
         ZP_PRODUCT_QB4300K160T,
         2,
         {{"VDC Voltage", 4000 * kV * 2},
          {"+3.3 Voltage", kSupply33},
          {"+3.3 Current", 1200 * kI},
          {"+2.0 Voltage", 5200 * kV},
          {"+1.8 Voltage", 5000 * kV},
          {"+1.5 Voltage", 4800 * kV},
          {"+1.5 Current", 1600 * kI},
          {"+1.2 Voltage", 5400 * kV},
          {"+1.0 Voltage", 2000 * kV},
          {"+1.0 Current", 200 * 0.0625},
          {"Vadj1 Voltage", 4200 * kV},
          {"Vadj2 Voltage", 4400 * kV},
          {"Vadj3 Voltage", 4600 * kV},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kFpgaTemp22},
          {"+3.3 Ok", 1},
          {"Vadj Ok", 0},
          {"Peripheral Present", 1}}},
        {"QB4100 variant 0",
         ZP_PRODUCT_QB4100K70T,
         0,
         {{"VDC Voltage", 4000 * kV * 2},
          {"+3.3 Voltage", kSupply33},
          {"+3.3 Current", 1200 * kI},
          {"+2.0 Voltage", 1800 * kV},
          {"+1.8 Voltage", 5000 * kV},
          {"+1.5 Voltage", 4800 * kV},
          {"+1.2 Voltage", 2000 * kV},
          {"+1.0 Current", 5400 * kI},
          {"FMC VIO Voltage", 1400 * kV},
          {"FMC 12v Voltage", 1600 * 0.001642},
          {"FMC Vadj Current", 4600 * kI},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kFpgaTemp22},
          {"+3.3 Ok", 0},
          {"FMC Vadj Ok", 1},
          {"FMC PRSNT_M2C_L", 1},
          {"FMC CLKDIR", 0}}},
        {"QB4100 variant 1",
         ZP_PRODUCT_QB4100K160T,
         1,
         {{"VDC Voltage", 4000 * kV * 2},
          {"+3.3 Voltage", kSupply33},
          {"+3.3 Current", 1200 * kI},
          {"+2.0 Voltage", 1800 * kV},
          {"+1.8 Voltage", 5000 * kV},
          {"+1.5 Voltage", 4800 * kV},
          {"+1.2 Voltage", 2000 * kV},
          {"+1.0 Voltage", 5400 * kV},
          {"+1.0 Current", 5200 * kV * 30.75},
          {"FMC VIO Voltage", 1400 * kV},
          {"FMC 12v Voltage", 1600 * 0.001642},
          {"FMC Vadj Current", 4600 * kI},
          {"Board Temp #1", kBoardTemp26},
          {"Board Temp #2", kBoardTemp56},
          {"FPGA Temp", kFpgaTemp22},
          {"+3.3 Ok", 0},
          {"FMC Vadj Ok", 1},
          {"FMC PRSNT_M2C_L", 1},
          {"FMC CLKDIR", 0}}},
    };
    for (const Case& c : cases)
    {
        auto device = OpenWith(c.product, c.infoByte2);
        ASSERT_TRUE(device) << c.what;
        zpCDeviceSensors sensors;
        ASSERT_EQ(device->GetDeviceSensors(sensors), 0) << c.what;
        ExpectSensors(sensors, c.sensors, c.what);
        // One read of the full 512 bytes serves the complete list, however many sensors it has.
        // This has to be checked before the second refresh, which adds a request of its own to the
        // log.
        EXPECT_EQ(VendorTraffic({0xBA}), (std::vector<Sent>{{0xBA, true, 0, 0, 512}})) << c.what;
        // The next refresh gives the same list again, as the device window expects.
        zpCDeviceSensors again;
        ASSERT_EQ(device->GetDeviceSensors(again), 0) << c.what;
        EXPECT_EQ(again.size(), sensors.size()) << c.what;
    }
}

TEST_F(Usb3SensorsTest, RecordsCarryTheirTypeRangeStepAndDescription)
{
    // Variant 1 is used on purpose: the sensor at index 5 is called +1.8 Voltage here, where
    // variant 0 lists +1.8 S2 Voltage.
    auto device = OpenWith(ZP_PRODUCT_QB5200AU25P, 1);
    ASSERT_TRUE(device);
    zpCDeviceSensors sensors;
    ASSERT_EQ(device->GetDeviceSensors(sensors), 0);
    struct Case
    {
        size_t index;
        const char* name;
        const char* description;
        int32_t type;
        double min, max, step;
    };
    // Range and step are in the units shown, after a sensor's own factor. For VDC the usual
    // maximum 3.5 and step 0.00030518 are both multiplied by 11, giving 38.5 and 0.00335698. The
    // regulator temperature has the limits of a signed nine-bit number.
    const std::vector<Case> cases = {
        {0, "VDC Voltage", "VDC Supply Voltage", zpDEVICESENSOR_VOLTAGE, 0, 38.5, 0.00335698},
        {5, "+1.8 Voltage", "+1.8 Supply Voltage", zpDEVICESENSOR_VOLTAGE, 0, 3.5, 0.00030518},
        {9, "FPGA Core Current", "FPGA Core Supply Current", zpDEVICESENSOR_CURRENT, 0, 64, 0.0625},
        {11, "Vccint Regulator Temp", "Vccint Regulator temp", zpDEVICESENSOR_TEMPERATURE, -256, 255, 1},
    };
    for (const Case& c : cases)
    {
        // at() throws on a list that is too short, where operator[] would read past its end.
        const zpTDeviceSensor& s = sensors.at(c.index);
        EXPECT_STREQ(s.name, c.name);
        EXPECT_STREQ(s.description, c.description) << c.name;
        EXPECT_EQ(s.type, c.type) << c.name;
        EXPECT_DOUBLE_EQ(s.min, c.min) << c.name;
        EXPECT_DOUBLE_EQ(s.max, c.max) << c.name;
        EXPECT_DOUBLE_EQ(s.step, c.step) << c.name;
    }
    // This unplugs the QB5200, so the first device is of no use from here on. The list is handed
    // in again still full, and index 0 being a flag shows that the call replaces the contents
    // instead of appending.
    auto flags = OpenWith(ZP_PRODUCT_QB5500AU15P, 0);
    ASSERT_EQ(flags->GetDeviceSensors(sensors), 0);
    EXPECT_EQ(sensors.at(0).type, zpDEVICESENSOR_BOOL);
    EXPECT_DOUBLE_EQ(sensors.at(0).max, 1);
    EXPECT_DOUBLE_EQ(sensors.at(0).step, 1);
}

TEST_F(Usb3SensorsTest, BoardsWithoutSensorsOrTablesAndFailedReads)
{
    zpCDeviceSensors sensors;
    // Two blank records mark the list, so that a refused call which clears or fills it can be told
    // from one that leaves it alone.
    sensors.resize(2);
    // The model forces the sensor flag off whatever the board reports.
    auto none = OpenWith(ZP_PRODUCT_QB4500A75, 0, 0x02);
    EXPECT_EQ(none->GetDeviceSensors(sensors), -15);
    // The refusal is decided on the host: the block is not even asked for.
    EXPECT_TRUE(VendorTraffic({0xBA}).empty());
    EXPECT_EQ(sensors.size(), 2u);

    // This model takes the flag from the board; with it set but no table the list is empty.
    auto noTable = OpenWith(ZP_PRODUCT_QB3700LX130T, 0, 0x02);
    EXPECT_EQ(noTable->GetDeviceSensors(sensors), 0);
    EXPECT_TRUE(sensors.empty());
    auto flagOff = OpenWith(ZP_PRODUCT_QB3700LX130T, 0, 0x00);
    EXPECT_EQ(flagOff->GetDeviceSensors(sensors), -15);

    auto device = OpenWith(ZP_PRODUCT_QB5500AU15P, 0);
    // Loads the four QB5500 sensors, which the failing read below must leave in place.
    ASSERT_EQ(device->GetDeviceSensors(sensors), 0);
    m_bus.InjectFault(board_, {zpSim::TransferKind::ControlIn, zpSim::FaultKind::Stall, 0xBA, -1, 0, 0, 1});
    EXPECT_EQ(device->GetDeviceSensors(sensors), -1);
    EXPECT_EQ(sensors.size(), 4u) << "a failed read leaves the list as it was";
    // A board that is gone answers -8, distinct from the -1 of a request that failed on a board
    // still present.
    m_bus.Unplug(board_);
    EXPECT_EQ(device->GetDeviceSensors(sensors), -8);
}

TEST_F(Usb3SensorsTest, TheBlockIsReadAfreshOnEveryCall)
{
    auto device = OpenWith(ZP_PRODUCT_QB5500AU15P, 0);
    zpCDeviceSensors sensors;
    ASSERT_EQ(device->GetDeviceSensors(sensors), 0);
    EXPECT_EQ(sensors.at(0).value, 0);
    // Changes byte 60 from 0x8A to 0x01 behind the open device's back. The lowest bit is Power
    // Good, which goes from 0 to 1, while the MGTAVCC Ok bit goes from 1 to 0. A cached block
    // would still give the old pair.
    firmware->SensorBlock()[60] = 0x01;
    ASSERT_EQ(device->GetDeviceSensors(sensors), 0);
    EXPECT_EQ(sensors.at(0).value, 1);
    EXPECT_EQ(sensors.at(1).value, 0);
}

} // namespace
