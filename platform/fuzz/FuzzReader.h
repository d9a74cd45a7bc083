#pragma once
// The bytes of a fuzz input read front to back as fields; past the end every field reads 0.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zpFuzz
{

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t Word()
    {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint64_t Quad()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 8)
            value |= uint64_t{Byte()} << shift;
        return value;
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        n = std::min(n, m_size - std::min(m_at, m_size));
        std::vector<uint8_t> bytes(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace zpFuzz
