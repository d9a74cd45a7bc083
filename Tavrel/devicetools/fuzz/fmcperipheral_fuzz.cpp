// The FMC EEPROM decoder on any card image: no read outside the image, no hang, and what it gives
// stays within what the format can hold (texts of at most 63 bytes, one load per five bytes of
// image at most, output numbers of four bits, voltages of 16 bits in units of 10 mV).

#include "FMCPeripheralInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy is exactly as long as the input, so AddressSanitizer sees any read past its end.
    const std::vector<uint8_t> image(data, data + size);
    FMCPeripheralInfo info;
    DecodeFMCPeripheralInfo(image, info);

    for (const std::string* text :
         {&info.BoardManufacturer, &info.BoardProduct, &info.BoardSerial, &info.BoardPart, &info.BoardFRU,
          &info.ProductManufacturer, &info.ProductProduct, &info.ProductPart, &info.ProductVersion,
          &info.ProductSerial, &info.ProductAssetTag, &info.ProductFRU})
        Check(text->size() <= 63 && text->find('\0') == std::string::npos);
    Check(info.loads.size() <= size / 5);
    for (const FMCLoad& load : info.loads)
        Check(load.output <= 15 && load.voltage >= 0 && load.voltage <= 655.36f);

    // Field by field from starts the area walks may reach: every start of the last 128 bytes,
    // where a field can run past the end, and every seventh before them; the starts are bounded so
    // that a large image costs no more than a small one.
    const auto checkFieldAt = [&](size_t start)
    {
        size_t position = start;
        const std::string text = ReadFRUField(0, image, position);
        Check(position > start && position <= start + 64 && text.size() <= 63);
    };
    const size_t tail = size > 128 ? size - 128 : 0;
    for (size_t start = 0; start < std::min<size_t>(tail, 7 * 64); start += 7)
        checkFieldAt(start);
    for (size_t start = tail; start < size; ++start)
        checkFieldAt(start);
    return 0;
}
