#pragma once
// A board that knows no protocol: it remembers what vendor OUT requests sent and gives it back
// to IN requests with the same request, value and index, and it loops bulk OUT data back to any
// bulk IN pipe. Enough for testing the USB layer itself; the board kinds bring their own
// personalities.

#include "platform/sim/personality.h"

#include <deque>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace zpSim
{

class GenericPersonality : public UsbPersonality
{
public:
    TransferResult Control(const zpPlatform::UsbSetupPacket& setup, std::span<uint8_t> data) override;
    TransferResult BulkOut(uint8_t pipeId, std::span<const uint8_t> data) override;
    // Times out while nothing is queued, as a board without data does.
    TransferResult BulkIn(uint8_t pipeId, std::span<uint8_t> buffer) override;
    void PipeReset(uint8_t pipeId) override;

    void SetControlData(uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t> data);
    std::vector<uint8_t> ControlData(uint8_t request, uint16_t value, uint16_t index) const;
    // Bytes that bulk IN transfers will read, after whatever bulk OUT sent before.
    void QueueBulkInData(const std::vector<uint8_t>& data);
    std::vector<uint8_t> PendingBulkData() const;
    int PipeResets() const;

private:
    using Key = std::tuple<uint8_t, uint16_t, uint16_t>;
    mutable std::mutex m_mutex;
    std::map<Key, std::vector<uint8_t>> m_control;
    std::deque<uint8_t> m_fifo;
    int m_pipeResets = 0;
};

} // namespace zpSim
