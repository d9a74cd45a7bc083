#pragma once
// The reading formats of the boards' 512-byte sensor block. Each takes the block and the offset
// of the reading; the word at n is b[n] + 256 * b[n+1].

#include <cstdint>
#include <span>

namespace zpUsb3
{

using SensorBlock = std::span<const uint8_t, 512>;

// A 14-bit reading with its sign in bit 6 of the first byte (two's complement over 14 bits).
int32_t RawV14(SensorBlock b, size_t n);
double V14(SensorBlock b, size_t n);
double I14(SensorBlock b, size_t n);
double T13(SensorBlock b, size_t n);
double U10(SensorBlock b, size_t n, double step);
double U11(SensorBlock b, size_t n);
double S10(SensorBlock b, size_t n);
double S16(SensorBlock b, size_t n);
double U16(SensorBlock b, size_t n);
// LINEAR11: a signed 5-bit exponent over an 11-bit mantissa, signed (L11) or not (L11U).
double L11(SensorBlock b, size_t n);
double L11U(SensorBlock b, size_t n);
double Bit(SensorBlock b, size_t n, uint8_t mask);

} // namespace zpUsb3
