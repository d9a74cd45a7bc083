// Decoding of FMC EEPROM images: the fields of both areas, the DC load records, and images whose
// offsets and lengths point past their end.

#include "FMCPeripheralInfo.h"
#include "FruImage.h"

#include <gtest/gtest.h>

namespace
{

FMCPeripheralInfo Decode(const FruImage& image)
{
    FMCPeripheralInfo info;
    DecodeFMCPeripheralInfo(image.bytes, info);
    return info;
}

TEST(FMCPeripheralInfoTest, AWellFormedCardGivesBothAreasAndItsLoads)
{
    const FMCPeripheralInfo info = Decode(GoodCard());
    EXPECT_EQ(info.BoardManufacturer, "Acme Mezz");
    EXPECT_EQ(info.BoardProduct, "ADC-4");
    EXPECT_EQ(info.BoardSerial, "SN1234");
    EXPECT_EQ(info.BoardPart, "PN-77");
    EXPECT_EQ(info.BoardFRU, "fru.bin");
    EXPECT_EQ(info.ProductManufacturer, "Acme");
    EXPECT_EQ(info.ProductProduct, "ADC-4 card");
    EXPECT_EQ(info.ProductPart, "M-4");
    EXPECT_EQ(info.ProductVersion, "rev B");
    EXPECT_EQ(info.ProductSerial, "S99");
    EXPECT_EQ(info.ProductAssetTag, "TAG-1");
    EXPECT_EQ(info.ProductFRU, "p.fru");
    ASSERT_EQ(info.loads.size(), 2u) << "the record of type 1 is not a load";
    EXPECT_EQ(info.loads[0].output, 3u);
    EXPECT_FLOAT_EQ(info.loads[0].voltage, 5.0f);
    EXPECT_EQ(info.loads[1].output, 0u);
    EXPECT_FLOAT_EQ(info.loads[1].voltage, 3.3f);
}

TEST(FMCPeripheralInfoTest, FieldsOfOtherTypesOrLanguagesAreEmptyButSkipped)
{
    FruImage image(256);
    image.Header(1, 0, 0);
    size_t at = image.Put(8, {1, 8, 0, 0, 0, 0});
    at = image.Put(at, FruImage::Field("bin", 0)); // binary: empty
    at = image.Put(at, {0xC0});                    // empty field in the middle
    at = image.Put(at, FruImage::Field("serial")); // still readable
    at = image.Put(at, FruImage::Field(std::string("pa\0rt", 5)));
    EXPECT_EQ(Decode(image).BoardManufacturer, "");
    EXPECT_EQ(Decode(image).BoardProduct, "");
    EXPECT_EQ(Decode(image).BoardSerial, "serial");
    EXPECT_EQ(Decode(image).BoardPart, "pa") << "ends at a zero byte";

    FruImage english(256);
    english.Header(1, 0, 0).Board(1, {"Acme"}, 25);
    EXPECT_EQ(Decode(english).BoardManufacturer, "");
}

TEST(FMCPeripheralInfoTest, InvalidHeadersAndOemRecordsGiveNothing)
{
    FruImage broken = GoodCard();
    broken.bytes[7] ^= 1;
    EXPECT_EQ(Decode(broken), FMCPeripheralInfo{});
    EXPECT_EQ(Decode(FruImage(256)), FMCPeripheralInfo{}) << "erased";
    EXPECT_FALSE(IsFRUHeaderValid(std::vector<uint8_t>(7, 0)));

    FruImage oem(256);
    oem.Header(0, 0, 1).Records(1, {{0xC0, {1, 2, 3}}, {0x02, {0x13, 0xF4, 0x01}}});
    EXPECT_TRUE(Decode(oem).loads.empty());
}

// Hostile images: every offset and length is bounded by the image.
TEST(FMCPeripheralInfoTest, OffsetsAndLengthsPastTheImageAreBounded)
{
    struct Case
    {
        const char* what;
        FruImage image;
        FMCPeripheralInfo expected;
    };
    std::vector<Case> cases;

    // Area offsets times 8 beyond a 256-byte image (offset 40 is byte 320).
    FruImage outside(256);
    outside.Header(40, 255, 200);
    cases.push_back({"areas outside", outside, {}});

    // A board area at the last 8 bytes whose fields claim 63 bytes each.
    FruImage tail(256);
    tail.Header(31, 0, 0);
    tail.Put(248, {1, 8, 0, 0, 0, 0, 0xFF, 'A'});
    FMCPeripheralInfo tailInfo;
    tailInfo.BoardManufacturer = "A";
    cases.push_back({"field past the end", tail, tailInfo});

    // A multi-record area whose header reaches past the end, and a load whose data does.
    FruImage records(256);
    records.Header(0, 0, 30);
    // A record of 5 data bytes at 240, then a load at 250 whose data would start at byte 255.
    records.Put(240, {0x01, 0x02, 0x05, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0x03, 0, 0, 0x13});
    cases.push_back({"load data past the end", records, {}});

    FruImage lengths(256);
    lengths.Header(0, 0, 1);
    lengths.Put(8, {0x01, 0x02, 0xFF, 0, 0}); // jumps past the end: the walk stops
    cases.push_back({"record length past the end", lengths, {}});

    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.image), c.expected) << c.what;

    // Also in a short image (the header alone).
    FruImage header(8);
    header.Header(1, 1, 1);
    EXPECT_EQ(Decode(header), FMCPeripheralInfo{});
}

TEST(FMCPeripheralInfoTest, ReadingAFieldMovesPastItEvenWhenEmpty)
{
    const std::vector<uint8_t> image = {0xC0, 0xC2, 'h', 'i', 0x05};
    size_t position = 0;
    EXPECT_EQ(ReadFRUField(0, image, position), "");
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(ReadFRUField(0, image, position), "hi");
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(ReadFRUField(0, image, position), "") << "type 0 is binary";
    EXPECT_EQ(position, 10u) << "moves on, past the end";
    EXPECT_EQ(ReadFRUField(0, image, position), "");
}

} // namespace
