/*
 * Decodes raw sensor bytes at a given offset into scaled numbers. RawV14 and T13 take the first
 * byte as the high one; the Word formats and S10 take it as the low one. All but Bit also read b[n
 * + 1], so n may be at most 510 for them.
 */
#include "zpUsb3SensorFormats.h"

#include <cmath>

namespace zpUsb3
{

namespace
{

uint16_t Word(SensorBlock b, size_t n)
{
    return static_cast<uint16_t>(b[n] | b[n + 1] << 8);
}

int32_t Exponent(uint16_t word)
{
    const int32_t e = word >> 11;
    return e >= 16 ? e - 32 : e;
}

} // namespace

int32_t RawV14(SensorBlock b, size_t n)
{
    // Bytes 0x20 0x00 give 8192, which V14 scales to 2.5; 0x7F 0xFF give 16383 - 16384 = -1.
    const int32_t r = (b[n] & 0x3F) * 256 + b[n + 1];
    return (b[n] & 0x40) ? r - 16384 : r;
}

double V14(SensorBlock b, size_t n)
{
    return RawV14(b, n) * 0.00030518;
}

double I14(SensorBlock b, size_t n)
{
    return RawV14(b, n) * 1.90735e-05 / 0.005;
}

double T13(SensorBlock b, size_t n)
{
    const int32_t r = (b[n] & 0x0F) * 256 + b[n + 1];
    return ((b[n] & 0x10) ? r - 4096 : r) * 0.0625;
}

double U10(SensorBlock b, size_t n, double step)
{
    return (Word(b, n) & 0x3FF) * step;
}

double U11(SensorBlock b, size_t n)
{
    return (Word(b, n) & 0x7FF) * 0.0625;
}

double S10(SensorBlock b, size_t n)
{
    const int32_t r = (b[n + 1] & 0x01) * 256 + b[n];
    return (b[n + 1] & 0x02) ? r - 512 : r;
}

double S16(SensorBlock b, size_t n)
{
    return static_cast<int16_t>(Word(b, n)) * 0.0001220703125;
}

double U16(SensorBlock b, size_t n)
{
    return Word(b, n) * 0.001953;
}

double L11(SensorBlock b, size_t n)
{
    const uint16_t word = Word(b, n);
    // Word 0xF064 holds exponent 30, read as -2, and mantissa 100: 100 / 4 = 25.
    const int32_t m = word & 0x7FF;
    return std::ldexp(m >= 1024 ? m - 2048 : m, Exponent(word));
}

double L11U(SensorBlock b, size_t n)
{
    const uint16_t word = Word(b, n);
    return std::ldexp(word & 0x7FF, Exponent(word));
}

double Bit(SensorBlock b, size_t n, uint8_t mask)
{
    return (b[n] & mask) ? 1 : 0;
}

} // namespace zpUsb3
