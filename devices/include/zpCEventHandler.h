#pragma once
// A list of subscriptions to the values that the device object's update reads: each names an
// event type, an endpoint and a callback. Objects that react to the update (panel components,
// panels, device windows) derive from this class and register themselves with the device object
// (zpCTavrel::AddEventHandler), which serves them after every successful update.

#include "zpTavrelTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

class zpCTavrel;

class zpCEventHandler
{
public:
    static constexpr uint32_t TriggerOutEvent = 1000; // served only when the word is non-zero
    static constexpr uint32_t WireOutEvent = 1001;    // served on every update

    // What a callback receives: the device, the endpoint and its cached word.
    struct Event
    {
        zpCTavrel* device;
        int32_t endpoint;
        uint32_t value;
    };
    using Callback = std::function<void(const Event& event)>;

    zpCEventHandler() = default;
    zpCEventHandler(const zpCEventHandler&) = delete;
    zpCEventHandler& operator=(const zpCEventHandler&) = delete;
    virtual ~zpCEventHandler() = default;

    // Appends one subscription; the same endpoint may be subscribed any number of times and each
    // subscription is served.
    void Subscribe(uint32_t endpoint, uint32_t eventType, Callback callback);

    // Subscribes a member function of the object that derives from this handler. Trigger-out
    // callbacks may also take the word as a second argument.
    template <class T> void Subscribe(uint32_t endpoint, uint32_t eventType, void (T::*method)(const Event&))
    {
        T* self = static_cast<T*>(this);
        Subscribe(endpoint, eventType, [self, method](const Event& event) { (self->*method)(event); });
    }
    template <class T>
    void Subscribe(uint32_t endpoint, uint32_t eventType, void (T::*method)(const Event&, uint32_t))
    {
        T* self = static_cast<T*>(this);
        Subscribe(endpoint, eventType,
                  [self, method](const Event& event) { (self->*method)(event, event.value); });
    }

    // Forgets every subscription; a later Subscribe starts a new list.
    void DestroySubscriptions();
    size_t GetSubscriptionCount() const { return m_subscriptions.size(); }

    // Called by the device object after an update, in list order. Subscriptions whose endpoint
    // lies outside the range of their event type are never served.
    void ServeTriggerOuts(zpCTavrel& device, const zpTEndpointWords& triggerOuts) const;
    void ServeWireOuts(zpCTavrel& device, const zpTEndpointWords& wireOuts) const;

private:
    struct Subscription
    {
        uint32_t eventType;
        uint32_t endpoint;
        Callback callback;
    };

    std::vector<Subscription> m_subscriptions;
};
