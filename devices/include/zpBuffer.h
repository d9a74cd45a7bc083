#pragma once
// A byte buffer whose storage is shared, not copied: copying a buffer hands out another reference
// to the same bytes. Buffers travel between the GUI thread and script workers, so the share count
// is atomic; the bytes themselves are not guarded.

#include <atomic>
#include <cstdint>

class zpBuffer
{
public:
    // The empty buffer: no storage at all (unlike a buffer with storage of 0 bytes).
    zpBuffer() = default;
    // New storage of `size` bytes, all zero.
    explicit zpBuffer(uint64_t size);
    zpBuffer(const zpBuffer& other);
    zpBuffer(zpBuffer&& other) noexcept;
    zpBuffer& operator=(const zpBuffer& other);
    zpBuffer& operator=(zpBuffer&& other) noexcept;
    ~zpBuffer();

    uint64_t GetSize() const;
    bool IsEmpty() const { return m_storage == nullptr; }

    // The byte at `index`; throws std::out_of_range "Invalid buffer index <i> (size is <n>)"
    // for an index at or past the size (every index of the empty buffer).
    uint8_t& At(uint64_t index);
    const uint8_t& At(uint64_t index) const;

    // The bytes, or nullptr for the empty buffer.
    uint8_t* GetData();
    const uint8_t* GetData() const;

    // A buffer with storage answers whether it holds at least `size` bytes and stays as it is;
    // the empty buffer gets new storage of exactly `size` bytes and answers true.
    bool EnsureSize(uint64_t size);
    static bool EnsureSize(uint64_t size, zpBuffer& buffer) { return buffer.EnsureSize(size); }

    // Number of buffers sharing this buffer's storage (0 for the empty buffer).
    uint32_t GetShareCount() const;
    // True when both buffers refer to the same storage.
    bool SharesStorageWith(const zpBuffer& other) const { return m_storage == other.m_storage; }

private:
    struct Storage
    {
        uint8_t* data;
        uint64_t size;
        std::atomic<uint32_t> count;
        uint32_t owned; // the bytes belong to the block and are freed with it
    };

    void Release();

    Storage* m_storage = nullptr;
};
