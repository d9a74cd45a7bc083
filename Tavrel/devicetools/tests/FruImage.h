#pragma once
// FMC EEPROM images in the FRU information format, built field by field for the tests.

#include <cstdint>
#include <string>
#include <vector>

struct FruImage
{
    std::vector<uint8_t> bytes;

    explicit FruImage(size_t size) : bytes(size, 0xFF) {}

    // The common header with the three area offsets (in units of 8 bytes) and its checksum.
    FruImage& Header(uint8_t board, uint8_t product, uint8_t records)
    {
        const uint8_t header[7] = {1, 0, 0, board, product, records, 0};
        unsigned sum = 0;
        for (size_t i = 0; i < 7; ++i)
            sum += bytes[i] = header[i];
        bytes[7] = static_cast<uint8_t>(-sum);
        return *this;
    }
    // Writes `data` at `at`, returns the position after it.
    size_t Put(size_t at, const std::vector<uint8_t>& data)
    {
        for (size_t i = 0; i < data.size() && at + i < bytes.size(); ++i)
            bytes[at + i] = data[i];
        return at + data.size();
    }
    // A field of type 3 (8-bit text) with the text as its data.
    static std::vector<uint8_t> Field(const std::string& text, uint8_t type = 3)
    {
        std::vector<uint8_t> field{static_cast<uint8_t>(type << 6 | text.size())};
        field.insert(field.end(), text.begin(), text.end());
        return field;
    }
    // An area: its leading bytes, then the fields.
    size_t Area(size_t at, std::vector<uint8_t> lead, const std::vector<std::string>& texts)
    {
        size_t position = Put(at, lead);
        for (const std::string& text : texts)
            position = Put(position, Field(text));
        return position;
    }
    // A board area at offset*8 in language `language`.
    FruImage& Board(uint8_t offset, const std::vector<std::string>& texts, uint8_t language = 0)
    {
        Area(offset * 8u, {1, 8, language, 0, 0, 0}, texts);
        return *this;
    }
    FruImage& Product(uint8_t offset, const std::vector<std::string>& texts, uint8_t language = 0)
    {
        Area(offset * 8u, {1, 8, language}, texts);
        return *this;
    }
    // Multi-record area: records of {type, data}.
    FruImage& Records(uint8_t offset, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& records)
    {
        size_t position = offset * 8u;
        for (const auto& [type, data] : records)
        {
            position = Put(position, {type, 0x02, static_cast<uint8_t>(data.size()), 0, 0});
            position = Put(position, data);
        }
        return *this;
    }
};

// A 256-byte card as a manufacturer would write it: board and product areas, two DC loads.
inline FruImage GoodCard(size_t size = 256)
{
    FruImage image(size);
    image.Header(1, 8, 14)
        .Board(1, {"Acme Mezz", "ADC-4", "SN1234", "PN-77", "fru.bin"})
        .Product(8, {"Acme", "ADC-4 card", "M-4", "rev B", "S99", "TAG-1", "p.fru"})
        .Records(14, {{0x02, {0x13, 0xF4, 0x01}}, {0x01, {0, 0, 0}}, {0x02, {0x00, 0x4A, 0x01}}});
    return image;
}
