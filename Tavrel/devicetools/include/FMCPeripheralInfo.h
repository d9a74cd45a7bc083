#pragma once
// The identification EEPROM of an FMC (FPGA Mezzanine Card) in the platform-management FRU
// information format, of which the device information page shows the board and product areas
// and the DC load records. The image comes from the card, so every offset and length in it is
// bounded by the image: a hostile image yields empty or partial texts, never a read past it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FMCLoad
{
    uint32_t output = 0; // output number
    float voltage = 0;   // nominal voltage in volts

    bool operator==(const FMCLoad&) const = default;
};

struct FMCPeripheralInfo
{
    std::string BoardManufacturer, BoardProduct, BoardSerial, BoardPart, BoardFRU;
    std::string ProductManufacturer, ProductProduct, ProductPart, ProductVersion, ProductSerial,
        ProductAssetTag, ProductFRU;
    std::vector<FMCLoad> loads;

    bool operator==(const FMCPeripheralInfo&) const = default;
};

// The common header (the first eight bytes) adds up to 0 modulo 256.
bool IsFRUHeaderValid(std::span<const uint8_t> image);

// One type/length field at `position`: the position moves past it (also for an empty field). The
// text is the field's bytes up to the first zero, for a type other than binary and language 0;
// otherwise empty. A field that reaches past the image keeps what lies inside it.
std::string ReadFRUField(uint8_t language, std::span<const uint8_t> image, size_t& position);

// Decodes a whole image into `out`; an image with an invalid header leaves it untouched.
void DecodeFMCPeripheralInfo(std::span<const uint8_t> image, FMCPeripheralInfo& out);
