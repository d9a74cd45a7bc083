/*
 * Keeps a device's whole state in memory: control data stored by request, value and index, one
 * queue of bulk bytes and a count of pipe resets. A control write is what a later read of the same
 * key returns, and bulk bytes come back in the order they went in, whether a transfer or the
 * queueing call put them there. The methods lock one mutex, and the accessors return copies.
 */
#include "platform/sim/generic.h"

#include <algorithm>

namespace zpSim
{

TransferResult GenericPersonality::Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    const Key key{setup.request, setup.value, setup.index};
    if (!setup.IsIn())
    {
        m_control[key].assign(data.begin(), data.end());
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }
    // Cleared first, so an unknown key or a short stored answer leaves zeros: 2 stored bytes read
    // into 8 give 2 bytes and 6 zeros, reported as 8.
    std::fill(data.begin(), data.end(), 0);
    const auto it = m_control.find(key);
    if (it != m_control.end())
        std::copy_n(it->second.begin(), std::min(it->second.size(), data.size()), data.begin());
    return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
}

TransferResult GenericPersonality::BulkOut(uint8_t, std::span<const uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    m_fifo.insert(m_fifo.end(), data.begin(), data.end());
    return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
}

TransferResult GenericPersonality::BulkIn(uint8_t, std::span<uint8_t> buffer)
{
    std::lock_guard lock(m_mutex);
    const size_t n = std::min(buffer.size(), m_fifo.size());
    std::copy_n(m_fifo.begin(), n, buffer.begin());
    m_fifo.erase(m_fifo.begin(), m_fifo.begin() + static_cast<std::ptrdiff_t>(n));
    const auto moved = static_cast<uint32_t>(n);
    // Running dry counts as a timeout but still hands over what there was: 3 queued bytes for a
    // buffer of 8 give Timeout with 3 moved.
    if (n < buffer.size())
        return {TransferStatus::Timeout, moved};
    return {TransferStatus::Ok, moved};
}

void GenericPersonality::PipeReset(uint8_t)
{
    std::lock_guard lock(m_mutex);
    // Queued bytes and control data survive a reset.
    ++m_pipeResets;
}

void GenericPersonality::SetControlData(uint8_t request, uint16_t value, uint16_t index,
                                        std::vector<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    m_control[Key{request, value, index}] = std::move(data);
}

std::vector<uint8_t> GenericPersonality::ControlData(uint8_t request, uint16_t value, uint16_t index) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_control.find(Key{request, value, index});
    return it == m_control.end() ? std::vector<uint8_t>{} : it->second;
}

void GenericPersonality::QueueBulkInData(const std::vector<uint8_t>& data)
{
    std::lock_guard lock(m_mutex);
    m_fifo.insert(m_fifo.end(), data.begin(), data.end());
}

std::vector<uint8_t> GenericPersonality::PendingBulkData() const
{
    std::lock_guard lock(m_mutex);
    return {m_fifo.begin(), m_fifo.end()};
}

int GenericPersonality::PipeResets() const
{
    std::lock_guard lock(m_mutex);
    return m_pipeResets;
}

} // namespace zpSim
