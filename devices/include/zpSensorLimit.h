#pragma once
// The most sensors a device hands over (zpCTavrel::GetDeviceSensors); a realm's longer list is
// cut after them. Every board reads its sensors from one sensor block whose readings take 60
// bytes, and the longest list a board gives is 19; the bound leaves room for boards to come, and
// a device window still shows that many at once.

#include <cstddef>

constexpr size_t ZP_MAX_DEVICE_SENSORS = 64;
