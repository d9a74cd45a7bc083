/*
 * Helpers for bounds-checked sensor access and for moving text in and out of fixed-size character
 * fields.
 */
#include "zpTavrelTypes.h"

#include <cstring>

zpTDeviceSensor zpCDeviceSensors::GetSensor(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= size())
    {
        return zpTDeviceSensor{};
    }
    return (*this)[static_cast<size_t>(index)];
}

void zpCopyText(char* field, size_t capacity, const std::string& text)
{
    if (capacity == 0)
    {
        return;
    }
    // One byte is kept for the terminator: with capacity 8, ten characters are cut to 7 plus one
    // zero.
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, capacity - length);
}

std::string zpFieldText(const char* field, size_t capacity)
{
    return std::string(field, strnlen(field, capacity));
}
