/*
 * Decodes the FRU image of an FMC board into text fields and load records. The header's checksum
 * is tested first, then its offset bytes lead to the board, product and record areas, each of
 * which is optional. Text fields lie one behind the other, so a shared position moves through them
 * in a fixed order. Whatever the image lacks leaves the matching output untouched.
 */
#include "FMCPeripheralInfo.h"

namespace
{

constexpr size_t kHeaderSize = 8;
constexpr size_t kAreaUnit = 8;
constexpr size_t kBoardFieldsStart = 6;   // version, length, language, three-byte date
constexpr size_t kProductFieldsStart = 3; // version, length, language
constexpr size_t kRecordHeaderSize = 5;
constexpr uint8_t kDCLoadRecord = 2;
constexpr size_t kDCLoadDataSize = 3; // output number, nominal voltage (10 mV, little-endian)

// The start of the area whose offset (in units of 8 bytes) is header byte `index`; 0 when the
// area is absent or would start outside the image.
size_t AreaStart(std::span<const uint8_t> image, size_t index)
{
    // Byte value 2 gives position 16. Position 0 is the header itself, so it can stand for
    // "absent".
    const size_t start = size_t(image[index]) * kAreaUnit;
    return start < image.size() ? start : 0;
}

uint8_t ByteAt(std::span<const uint8_t> image, size_t position)
{
    return position < image.size() ? image[position] : 0;
}

// The order of the list must be the order in the image, because each read starts where the
// previous one ended.
void ReadFields(std::span<const uint8_t> image, size_t area, size_t firstField,
                std::initializer_list<std::string*> fields)
{
    const uint8_t language = ByteAt(image, area + 2);
    size_t position = area + firstField;
    for (std::string* field : fields)
        *field = ReadFRUField(language, image, position);
}

void ReadLoads(std::span<const uint8_t> image, size_t position, std::vector<FMCLoad>& loads)
{
    while (position + kRecordHeaderSize <= image.size())
    {
        const uint8_t type = image[position];
        // A type of 0x80 or above ends the list.
        if (type >= 0x80)
            break;
        const size_t length = image[position + 2];
        const size_t data = position + kRecordHeaderSize;
        // Both the declared length and the image must cover the three bytes read below; other
        // records are skipped by their length.
        if (type == kDCLoadRecord && length >= kDCLoadDataSize && data + kDCLoadDataSize <= image.size())
        {
            const uint32_t output = image[data] & 0x0F;
            // Bytes 0x4A 0x01 make 0x014A = 330, stored as 3.30 V.
            const unsigned raw = image[data + 1] | unsigned(image[data + 2]) << 8;
            loads.push_back(FMCLoad{output, static_cast<float>(raw / 100.0)});
        }
        position = data + length;
    }
}

} // namespace

// The eight bytes must add up to a multiple of 256. An image filled with 0xFF sums to 2040, leaves
// 0xF8 and is rejected.
bool IsFRUHeaderValid(std::span<const uint8_t> image)
{
    if (image.size() < kHeaderSize)
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < kHeaderSize; ++i)
        sum += image[i];
    return (sum & 0xFF) == 0;
}

std::string ReadFRUField(uint8_t language, std::span<const uint8_t> image, size_t& position)
{
    if (position >= image.size())
        return std::string();
    const uint8_t typeLength = image[position];
    // The low six bits are the length and the top two the type: 0xC5 is type 3 with five bytes.
    const size_t length = typeLength & 0x3F;
    const size_t data = position + 1;
    // Moved on before the text is judged, so a field that yields no text still leads to the next
    // one.
    position = data + length;

    std::string text;
    if ((typeLength >> 6) != 0 && language == 0)
    {
        for (size_t i = data; i < data + length && i < image.size() && image[i] != 0; ++i)
            text.push_back(static_cast<char>(image[i]));
    }
    return text;
}

void DecodeFMCPeripheralInfo(std::span<const uint8_t> image, FMCPeripheralInfo& out)
{
    if (!IsFRUHeaderValid(image))
        return;
    if (const size_t board = AreaStart(image, 3))
        ReadFields(
            image, board, kBoardFieldsStart,
            {&out.BoardManufacturer, &out.BoardProduct, &out.BoardSerial, &out.BoardPart, &out.BoardFRU});
    if (const size_t product = AreaStart(image, 4))
        ReadFields(image, product, kProductFieldsStart,
                   {&out.ProductManufacturer, &out.ProductProduct, &out.ProductPart, &out.ProductVersion,
                    &out.ProductSerial, &out.ProductAssetTag, &out.ProductFRU});
    if (const size_t records = AreaStart(image, 5))
        ReadLoads(image, records, out.loads);
}
