/*
 * A byte block shared by reference count: copying a buffer adds a share of the same bytes, so a
 * write through one is seen through the others. The last share to be released frees the block. A
 * moved-from buffer holds no block and answers with size 0 and null data.
 */
#include "zpBuffer.h"

#include <stdexcept>
#include <string>
#include <utility>

zpBuffer::zpBuffer(uint64_t size)
{
    // Value-initialised: stale heap bytes must never reach a pipe.
    m_storage = new Storage{new uint8_t[size](), size, {1}, 1};
}

// Relaxed is enough here, since the share held by `other` keeps the block alive meanwhile.
zpBuffer::zpBuffer(const zpBuffer& other) : m_storage(other.m_storage)
{
    if (m_storage != nullptr)
    {
        m_storage->count.fetch_add(1, std::memory_order_relaxed);
    }
}

zpBuffer::zpBuffer(zpBuffer&& other) noexcept : m_storage(std::exchange(other.m_storage, nullptr)) {}

zpBuffer& zpBuffer::operator=(const zpBuffer& other)
{
    if (m_storage != other.m_storage)
    {
        // After the swap `copy` holds the old block, and its destructor gives that share back.
        zpBuffer copy(other);
        std::swap(m_storage, copy.m_storage);
    }
    return *this;
}

zpBuffer& zpBuffer::operator=(zpBuffer&& other) noexcept
{
    // Without this test a self-move would release its own share and end up empty.
    if (this != &other)
    {
        Release();
        m_storage = std::exchange(other.m_storage, nullptr);
    }
    return *this;
}

zpBuffer::~zpBuffer()
{
    Release();
}

void zpBuffer::Release()
{
    if (m_storage == nullptr)
    {
        return;
    }
    // acq_rel: the thread that frees the block sees every write made through the other shares.
    if (m_storage->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // With `owned` at zero the bytes belong to someone else and only the bookkeeping is freed.
        if (m_storage->owned != 0)
        {
            delete[] m_storage->data;
        }
        delete m_storage;
    }
    m_storage = nullptr;
}

uint64_t zpBuffer::GetSize() const
{
    return m_storage != nullptr ? m_storage->size : 0;
}

uint8_t& zpBuffer::At(uint64_t index)
{
    const uint64_t size = GetSize();
    // A buffer without a block has size 0, so any index throws before the null pointer is used.
    if (index >= size)
    {
        throw std::out_of_range("Invalid buffer index " + std::to_string(index) + " (size is " +
                                std::to_string(size) + ")");
    }
    return m_storage->data[index];
}

const uint8_t& zpBuffer::At(uint64_t index) const
{
    return const_cast<zpBuffer*>(this)->At(index);
}

uint8_t* zpBuffer::GetData()
{
    return m_storage != nullptr ? m_storage->data : nullptr;
}

const uint8_t* zpBuffer::GetData() const
{
    return m_storage != nullptr ? m_storage->data : nullptr;
}

// Allocates only when there is no block yet. An existing one is never grown: 100 bytes asked to
// hold 200 return false and stay as they are.
bool zpBuffer::EnsureSize(uint64_t size)
{
    if (m_storage != nullptr)
    {
        return m_storage->size >= size;
    }
    *this = zpBuffer(size);
    return true;
}

uint32_t zpBuffer::GetShareCount() const
{
    return m_storage != nullptr ? m_storage->count.load(std::memory_order_relaxed) : 0;
}
