// The clock chip of USB 2.0 boards, through the chip and through the EEPROM, for both chip
// models, and I2C with its status codes and restricted addresses.
#include "usb2fixture.h"

#include <functional>

namespace
{

using zpSim::FaultKind;
using zpSim::TransferKind;

// Gives output 1 a source and enables it, but enables output 4 without choosing its source, so
// that output keeps whatever source a fresh model has. The tests only compare this model with what
// comes back, so its settings can change as long as both sides use the same model.
zpCPLL22150 Some22150()
{
    zpCPLL22150 pll;
    pll.SetReference(48.0, true);
    pll.SetVCOParameters(400, 48);
    pll.SetDiv1(zpCPLL22150::DivSrc_VCO, 6);
    pll.SetOutputSource(1, zpCPLL22150::ClkSrc_Div1ByN);
    pll.SetOutputEnable(1, true);
    pll.SetOutputEnable(4, true);
    return pll;
}

zpCPLL22393 Some22393()
{
    zpCPLL22393 pll;
    pll.SetReference(48.0);
    pll.SetPLLParameters(0, 400, 48);
    pll.SetOutputSource(2, zpCPLL22393::ClkSrc_PLL0_0);
    pll.SetOutputDivider(2, 4);
    pll.SetOutputEnable(2, true);
    return pll;
}

// The image type occurs only in the body and can't be deduced, so the two overloads below name it.
// Their explicit template arguments also make the call pick this template instead of the calling
// overload, which would otherwise recurse without end.
template <typename Model, typename Image> Bytes ImageOf(const Model& pll)
{
    // Value-initialised, so a byte the model doesn't write is zero on both sides of a comparison
    // instead of leftover memory.
    Image image{};
    pll.GetProgrammingInfo(image);
    return {image.begin(), image.end()};
}

Bytes ImageOf(const zpCPLL22150& pll)
{
    return ImageOf<zpCPLL22150, zpTPLL22150ProgramInfo>(pll);
}

Bytes ImageOf(const zpCPLL22393& pll)
{
    return ImageOf<zpCPLL22393, zpTPLL22393ProgramInfo>(pll);
}

// Tests here compare three places an image can be: the model, the simulated chip (ClockChipImage)
// and the EEPROM (EepromAt). Models are compared through their encoded images.
class Usb2ClockChipTest : public Usb2Test
{
protected:
    // Copies a range out of the simulated EEPROM. The range isn't checked, so address + length
    // must stay inside the memory: 0x1FF0 with 11 bytes ends before 0x1FFB, 0x1FA0 with 40 bytes
    // before 0x1FC8.
    Bytes EepromAt(uint32_t address, size_t length) const
    {
        return Bytes(firmware->Eeprom().begin() + address, firmware->Eeprom().begin() + address + length);
    }
};

TEST_F(Usb2ClockChipTest, The22150ImageGoesThroughTheChipAndTheEeprom)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1100V2, Firmware(2, 3));
    const zpCPLL22150 sent = Some22150();

    ASSERT_EQ(device->SetPLL22150Configuration(sent), 0);
    // A trail entry reads request, direction, value, index and length, the length in decimal.
    // Request B1 reaches the chip and carries no address; B0 reaches the EEPROM and carries the
    // address as its value.
    EXPECT_EQ(Trail(), (std::vector<std::string>{"B1 OUT 0000 0000 11"}));
    EXPECT_EQ(firmware->ClockChipImage(), ImageOf(sent));
    zpCPLL22150 fromChip;
    ASSERT_EQ(device->GetPLL22150Configuration(fromChip), 0);
    EXPECT_EQ(ImageOf(fromChip), ImageOf(sent));
    // The reference and the oscillator flag are asked of the model directly, because the read has
    // to set them for the frequency on the next lines to agree with the sent model.
    EXPECT_DOUBLE_EQ(fromChip.GetReference(), 48.0);
    EXPECT_TRUE(fromChip.IsExternalOscillatorEnabled());
    EXPECT_DOUBLE_EQ(fromChip.GetOutputFrequency(1), sent.GetOutputFrequency(1));

    // Without this the trail below would still hold the B1 transfers of the chip half of the test.
    ClearLog();
    ASSERT_EQ(device->SetEepromPLL22150Configuration(sent), 0);
    EXPECT_EQ(Trail(), (std::vector<std::string>{"B0 OUT 1FF0 0000 11"}));
    EXPECT_EQ(EepromAt(0x1FF0, 11), ImageOf(sent));
    zpCPLL22150 fromEeprom;
    ASSERT_EQ(device->GetEepromPLL22150Configuration(fromEeprom), 0);
    // The log now holds the EEPROM write as well, so only its last entry is the read: same address
    // and length as the write, opposite direction.
    EXPECT_EQ(Describe(Traffic().back()), "B0 IN 1FF0 0000 11");
    EXPECT_EQ(ImageOf(fromEeprom), ImageOf(sent));
}

TEST_F(Usb2ClockChipTest, The22393ImageGoesThroughTheChipAndTheEeprom)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB3300LX45);
    const zpCPLL22393 sent = Some22393();

    ASSERT_EQ(device->SetPLL22393Configuration(sent), 0);
    ASSERT_EQ(device->SetEepromPLL22393Configuration(sent), 0);
    // One trail covers both writes, so it also proves their order and that neither call touches
    // the other's target. This image is 40 bytes at 0x1FA0, against 11 at 0x1FF0 for the other
    // model.
    EXPECT_EQ(Trail(), (std::vector<std::string>{"B1 OUT 0000 0000 40", "B0 OUT 1FA0 0000 40"}));
    EXPECT_EQ(firmware->ClockChipImage(), ImageOf(sent));
    EXPECT_EQ(EepromAt(0x1FA0, 40), ImageOf(sent));

    zpCPLL22393 fromChip;
    zpCPLL22393 fromEeprom;
    ASSERT_EQ(device->GetPLL22393Configuration(fromChip), 0);
    ASSERT_EQ(device->GetEepromPLL22393Configuration(fromEeprom), 0);
    EXPECT_EQ(ImageOf(fromChip), ImageOf(sent));
    EXPECT_EQ(ImageOf(fromEeprom), ImageOf(sent));
    EXPECT_DOUBLE_EQ(fromEeprom.GetOutputFrequency(2), sent.GetOutputFrequency(2));
}

// Runs once for each chip model, as the call has to pick the image length, address and decoder
// from the product. The expected image is worked out from the EEPROM contents, so the test doesn't
// depend on which bytes the simulated board is given.
TEST_F(Usb2ClockChipTest, LoadingDefaultsProgramsTheChipWithTheStoredImage)
{
    for (const int32_t product : {ZP_PRODUCT_QB1100V2, ZP_PRODUCT_QB1200})
    {
        SCOPED_TRACE(product);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(product, Firmware(2, 3));
        const bool is22150 = product == ZP_PRODUCT_QB1100V2;
        const size_t length = is22150 ? 11 : 40;
        const uint32_t address = is22150 ? 0x1FF0 : 0x1FA0;
        // What the models make of the stored image, with the board's reference.
        Bytes expected;
        if (is22150)
        {
            // Decoding, setting the reference and encoding again follows the path the device
            // takes. Comparing with the raw stored bytes would fail wherever that round trip
            // changes a bit.
            zpTPLL22150ProgramInfo stored{};
            std::copy_n(firmware->Eeprom().begin() + address, length, stored.begin());
            zpCPLL22150 pll;
            pll.InitFromProgrammingInfo(stored);
            pll.SetReference(48.0, true);
            expected = ImageOf(pll);
        }
        else
        {
            zpTPLL22393ProgramInfo stored{};
            std::copy_n(firmware->Eeprom().begin() + address, length, stored.begin());
            zpCPLL22393 pll;
            pll.InitFromProgrammingInfo(stored);
            pll.SetReference(48.0);
            expected = ImageOf(pll);
        }
        ASSERT_EQ(device->LoadDefaultPLLConfiguration(), 0);
        EXPECT_EQ(Requests(0xB1).size(), 1u);
        EXPECT_EQ(firmware->ClockChipImage(), expected);
        // Guards the comparison above: two blank images would be equal too, but they would have
        // this bit clear.
        EXPECT_NE(expected[0] & 0x01, 0) << "the stored image keeps its output running";
        // The connection is closed before its board leaves the bus, and the board leaves before
        // the next round plugs another.
        device.reset();
        m_bus.Unplug(board_);
    }
}

TEST_F(Usb2ClockChipTest, AFailedReadAnswersFailedAndProgramsNothing)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen(ZP_PRODUCT_QB1100V2, Firmware(2, 3));
    // The model handed to the failing reads starts with real settings, so overwriting it with
    // decoded zeros would show up as a different image.
    const zpCPLL22150 untouched = Some22150();
    zpCPLL22150 pll = untouched;

    // One injection has to serve two EEPROM reads: the getter's, and the one
    // LoadDefaultPLLConfiguration makes before it programs the chip.
    m_bus.InjectFault(board_, {TransferKind::ControlIn, FaultKind::Stall, 0xB0, -1, 0, 0, -1});
    EXPECT_EQ(device->GetEepromPLL22150Configuration(pll), -1);
    EXPECT_EQ(ImageOf(pll), ImageOf(untouched)) << "nothing decoded";
    // Taken before the load, so the comparison afterwards shows that the chip kept its image and
    // was not sent the empty read buffer.
    const Bytes chipBefore = firmware->ClockChipImage();
    EXPECT_EQ(device->LoadDefaultPLLConfiguration(), -1);
    EXPECT_TRUE(Requests(0xB1).empty()) << "no blank image programmed";
    EXPECT_EQ(firmware->ClockChipImage(), chipBefore);

    // The same check for the chip's own read, which is request B1 and so isn't covered by the B0
    // fault.
    m_bus.InjectFault(board_, {TransferKind::ControlIn, FaultKind::Stall, 0xB1});
    EXPECT_EQ(device->GetPLL22150Configuration(pll), -1);
    EXPECT_EQ(ImageOf(pll), ImageOf(untouched));
}

// Each case fails twice on one connection: first by a refused transfer, then by losing the board.
// The last case differs in that its EEPROM read succeeds and only the following chip write fails.
TEST_F(Usb2ClockChipTest, AFailedWriteAnswersFailedAndTheChipAndEepromKeepWhatTheyHeld)
{
    struct Case
    {
        const char* what;
        int32_t product;
        uint8_t request;
        // std::function lets calls that take different models share one table; each lambda builds
        // its own model.
        std::function<int32_t(zpCTavrel&)> write;
    };
    const Case cases[] = {
        {"22150 chip", ZP_PRODUCT_QB1100V2, 0xB1,
         [](zpCTavrel& d) { return d.SetPLL22150Configuration(Some22150()); }},
        {"22150 EEPROM", ZP_PRODUCT_QB1100V2, 0xB0,
         [](zpCTavrel& d) { return d.SetEepromPLL22150Configuration(Some22150()); }},
        {"22393 chip", ZP_PRODUCT_QB3300LX45, 0xB1,
         [](zpCTavrel& d) { return d.SetPLL22393Configuration(Some22393()); }},
        {"22393 EEPROM", ZP_PRODUCT_QB3300LX45, 0xB0,
         [](zpCTavrel& d) { return d.SetEepromPLL22393Configuration(Some22393()); }},
        {"default image into the chip", ZP_PRODUCT_QB1100V2, 0xB1,
         [](zpCTavrel& d) { return d.LoadDefaultPLLConfiguration(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(c.product, Firmware(2, 3));
        const Bytes chipBefore = firmware->ClockChipImage();
        // Plain auto makes a copy even if the accessor returns a reference, so this is a snapshot
        // and not a view that would change along with the EEPROM.
        const auto eepromBefore = firmware->Eeprom();
        // Injected after opening, and limited to the OUT direction of the case's request, so the
        // opening and any reads go through.
        m_bus.InjectFault(board_, {TransferKind::ControlOut, FaultKind::Stall, c.request});
        EXPECT_EQ(c.write(*device), -1);
        EXPECT_EQ(firmware->ClockChipImage(), chipBefore);
        EXPECT_EQ(firmware->Eeprom(), eepromBefore);

        // The board pulled while the image is on its way.
        m_bus.InjectFault(board_, {TransferKind::ControlOut, FaultKind::UnplugMidTransfer, c.request});
        EXPECT_EQ(c.write(*device), -1);
        // No Unplug here, unlike in the other loops: the fault has already taken the board off the
        // bus.
        device.reset();
    }
}

// Covers a board with no clock chip and one with each model. A chip of the other model counts as
// no chip: the QB1100V2 answers 0 to the four 22150 calls and -15 to the four 22393 calls.
TEST_F(Usb2ClockChipTest, ABoardWithoutTheChipRefusesEveryOperation)
{
    struct Case
    {
        int32_t product;
        bool has22150, has22393;
    };
    for (const Case& c : {Case{ZP_PRODUCT_QB2100, false, false}, Case{ZP_PRODUCT_QB1100V2, true, false},
                          Case{ZP_PRODUCT_QB3300LX45, false, true}})
    {
        SCOPED_TRACE(c.product);
        std::unique_ptr<zpCTavrel> device = PlugAndOpen(c.product, Firmware(2, 3));
        zpCPLL22150 a;
        zpCPLL22393 b;
        const int32_t want22150 = c.has22150 ? 0 : -15;
        const int32_t want22393 = c.has22393 ? 0 : -15;
        // The reads come before the writes, so on a board with the chip the writes send back what
        // the EEPROM read has just put into the model.
        EXPECT_EQ(device->GetPLL22150Configuration(a), want22150);
        EXPECT_EQ(device->GetEepromPLL22150Configuration(a), want22150);
        EXPECT_EQ(device->SetPLL22150Configuration(a), want22150);
        EXPECT_EQ(device->SetEepromPLL22150Configuration(a), want22150);
        EXPECT_EQ(device->GetPLL22393Configuration(b), want22393);
        EXPECT_EQ(device->GetEepromPLL22393Configuration(b), want22393);
        EXPECT_EQ(device->SetPLL22393Configuration(b), want22393);
        EXPECT_EQ(device->SetEepromPLL22393Configuration(b), want22393);
        if (!c.has22150 && !c.has22393)
        {
            EXPECT_EQ(device->LoadDefaultPLLConfiguration(), -15);
            // All nine calls on this board were refused before any transfer, so the -15 comes from
            // the product's properties and not from a reply.
            EXPECT_TRUE(Traffic().empty());
        }
        device.reset();
        m_bus.Unplug(board_);
    }
}

class Usb2I2CTest : public Usb2Test
{
};

TEST_F(Usb2I2CTest, WritesAndReadsReachTheDeviceAndReportItsStatus)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    // The first byte selects a location in the simulated device and the rest is stored there,
    // which is why writing 0x10 alone and then reading two bytes gives AB CD below.
    const Bytes write = {0x10, 0xAB, 0xCD};
    ASSERT_EQ(usb2->WriteI2C(0x20, 3, write.data()), 0);
    // Every I2C call takes two requests. The data phase carries the device address as its value;
    // the one-byte status request that follows has index 1 after a write and 2 after a read.
    EXPECT_EQ(Trail(), (std::vector<std::string>{"B6 OUT 0020 0000 3", "B6 IN 0000 0001 1"}));
    EXPECT_EQ(Traffic()[0].data, write);

    ClearLog();
    const uint8_t pointer = 0x10;
    ASSERT_EQ(usb2->WriteI2C(0x20, 1, &pointer), 0);
    Bytes read(2);
    ASSERT_EQ(usb2->ReadI2C(0x20, 2, read.data()), 0);
    EXPECT_EQ(read, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(Trail(), (std::vector<std::string>{"B6 OUT 0020 0000 1", "B6 IN 0000 0001 1",
                                                 "B6 IN 0020 0000 2", "B6 IN 0000 0002 1"}));
}

// The data phase succeeds even when no device answers, so the result comes from the status byte:
// -13 for an absent device, -12 for a bit error. Addresses 0x00 and 0x7F are the ends of the
// accepted range: they give -13, not the -11 of a restricted address.
TEST_F(Usb2I2CTest, AbsentAndFaultyDevicesAnswerAfterTheDataPhase)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    firmware->SetI2CBitError(0x48);
    Bytes data(4, 0x11);
    struct Case
    {
        int32_t address;
        bool read;
        int32_t result;
    };
    for (const Case& c : {Case{0x30, true, -13}, Case{0x30, false, -13}, Case{0x48, true, -12},
                          Case{0x48, false, -12}, Case{0x00, false, -13}, Case{0x7F, true, -13}})
    {
        ClearLog();
        const int32_t result =
            c.read ? usb2->ReadI2C(c.address, 4, data.data()) : usb2->WriteI2C(c.address, 4, data.data());
        EXPECT_EQ(result, c.result) << c.address;
        EXPECT_EQ(Traffic().size(), 2u) << "data phase, then status";
    }
}

// Address errors give -11, length and pointer errors -20. 0x51 and 0x69 are refused although they
// lie within 0x00 to 0x7F. 0x10000 is the first length that doesn't fit the 16-bit length field of
// a control transfer.
TEST_F(Usb2I2CTest, RestrictedAddressesAndBadLengthsSendNothing)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    // Far smaller than the 0x10000 bytes one case asks for, so the length has to be refused before
    // the buffer is touched.
    Bytes data(8);
    struct Case
    {
        int32_t address, length, result;
    };
    for (const Case& c : {Case{0x51, 1, -11}, Case{0x69, 1, -11}, Case{0x80, 1, -11}, Case{0xFF, 1, -11},
                          Case{-1, 1, -11}, Case{0x20, -1, -20}, Case{0x20, 0x10000, -20}})
    {
        EXPECT_EQ(usb2->ReadI2C(c.address, c.length, data.data()), c.result) << c.address << " " << c.length;
        EXPECT_EQ(usb2->WriteI2C(c.address, c.length, data.data()), c.result) << c.address << " " << c.length;
    }
    EXPECT_EQ(usb2->ReadI2C(0x20, 4, nullptr), -20);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(Usb2I2CTest, RefusedRequestsAreCommunicationErrors)
{
    std::unique_ptr<zpCTavrel> device = PlugAndOpen();
    Bytes data(2);
    m_bus.InjectFault(board_, {TransferKind::ControlOut, FaultKind::Stall, 0xB6});
    EXPECT_EQ(usb2->WriteI2C(0x20, 2, data.data()), -5);
    // The data and the status of a read are both B6 IN requests, so this fault lets the first pass
    // and hits the second. The result is -5, as no status arrived that could give -12 or -13.
    m_bus.InjectFault(board_, {TransferKind::ControlIn, FaultKind::Stall, 0xB6, -1, 0, 1});
    EXPECT_EQ(usb2->ReadI2C(0x20, 2, data.data()), -5) << "the status request refused";
}

} // namespace
