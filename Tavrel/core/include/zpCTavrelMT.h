#pragma once
// The shared holder of one opened device: the device object and the lock every party takes
// before using it. User actions, worker threads and dialogs wait for the lock; timer cycles
// only try it and skip their turn when the device is busy, so polling never blocks the GUI
// behind a long operation. The lock is not re-entrant.

#include <condition_variable>
#include <memory>
#include <mutex>

class zpCTavrel;

class zpCTavrelMT
{
public:
    struct Data
    {
        // Takes an open device; a closed one is refused with std::logic_error.
        explicit Data(std::unique_ptr<zpCTavrel> device);
        ~Data();

        std::unique_ptr<zpCTavrel> device;
        std::mutex mutex; // guards only `busy`
        std::condition_variable cv;
        bool busy = false;
    };

    // Exclusive use of the device while non-empty; released when destroyed.
    class LockedDevice
    {
    public:
        LockedDevice() = default;
        explicit LockedDevice(std::shared_ptr<Data> data) : m_data(std::move(data)) {}
        LockedDevice(LockedDevice&& other) noexcept = default;
        LockedDevice& operator=(LockedDevice&& other) noexcept;
        LockedDevice(const LockedDevice&) = delete;
        LockedDevice& operator=(const LockedDevice&) = delete;
        ~LockedDevice();

        explicit operator bool() const { return m_data != nullptr; }
        zpCTavrel* operator->() const { return m_data->device.get(); }
        zpCTavrel& operator*() const { return *m_data->device; }
        zpCTavrel* get() const { return m_data ? m_data->device.get() : nullptr; }

    private:
        void Release();
        std::shared_ptr<Data> m_data;
    };

    // No device: a window opened without one.
    zpCTavrelMT() = default;
    // Takes an open device (std::logic_error "Device must be opened in zpCTavrelMT" otherwise).
    explicit zpCTavrelMT(std::unique_ptr<zpCTavrel> device);

    bool HasDevice() const { return m_data != nullptr; }

    // Waits while the device is busy; std::logic_error "Device must be opened to be used"
    // for a holder without a device.
    LockedDevice Lock() const;
    // Empty guard when there is no device or it is busy.
    LockedDevice TryLock() const;

private:
    std::shared_ptr<Data> m_data;
};
