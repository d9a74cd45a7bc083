/*
 * Lends one open device to one holder at a time, across threads. Lock waits until the busy flag is
 * clear, while TryLock returns an empty guard at once if it is set. The guard shares ownership of
 * the data, so the device outlives the zpCTavrelMT that lent it. The mutex protects just the flag
 * and is not held while the device is in use, so a guard may be released on another thread than
 * the one that took it.
 */
#include "zpCTavrelMT.h"

#include <stdexcept>

#include "zpCTavrel.h"

zpCTavrelMT::Data::Data(std::unique_ptr<zpCTavrel> opened) : device(std::move(opened))
{
    if (!device || !device->IsOpen())
        throw std::logic_error("Device must be opened in zpCTavrelMT");
}

zpCTavrelMT::Data::~Data() = default;

zpCTavrelMT::zpCTavrelMT(std::unique_ptr<zpCTavrel> device)
    : m_data(std::make_shared<Data>(std::move(device)))
{
}

zpCTavrelMT::LockedDevice zpCTavrelMT::Lock() const
{
    std::shared_ptr<Data> data = m_data;
    if (!data)
        throw std::logic_error("Device must be opened to be used");
    std::unique_lock<std::mutex> lock(data->mutex);
    data->cv.wait(lock, [&] { return !data->busy; });
    data->busy = true;
    return LockedDevice(std::move(data));
}

zpCTavrelMT::LockedDevice zpCTavrelMT::TryLock() const
{
    std::shared_ptr<Data> data = m_data;
    if (!data)
        return LockedDevice();
    {
        std::lock_guard<std::mutex> lock(data->mutex);
        if (data->busy)
            return LockedDevice();
        data->busy = true;
    }
    return LockedDevice(std::move(data));
}

zpCTavrelMT::LockedDevice& zpCTavrelMT::LockedDevice::operator=(LockedDevice&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_data = std::move(other.m_data);
    }
    return *this;
}

zpCTavrelMT::LockedDevice::~LockedDevice()
{
    Release();
}

void zpCTavrelMT::LockedDevice::Release()
{
    if (!m_data)
        return;
    {
        std::lock_guard<std::mutex> lock(m_data->mutex);
        m_data->busy = false;
    }
    m_data->cv.notify_one();
    // Dropping the share last: it may destroy the device when every holder is gone.
    m_data.reset();
}
