#pragma once
// A list of subscriptions to the values that the device object's update reads: each names an
// event type, an endpoint and a callback. Objects that react to the update (panel components,
// panels, device windows) derive from this class and register themselves with the device object
// (zpCTavrel::AddEventHandler), which serves them after every successful update.

#include "zpTavrelTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    virtual ~zpCEventHandler();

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
    // lies outside the range of their event type are never served. A callback may change the
    // list or destroy the handler: subscriptions destroyed during the pass are not served after
    // that, and subscriptions added during the pass are served from the next pass on.
    void ServeTriggerOuts(zpCTavrel& device, const zpTEndpointWords& triggerOuts) const;
    void ServeWireOuts(zpCTavrel& device, const zpTEndpointWords& wireOuts) const;
    // Both kinds in one pass, trigger-outs first, over the subscriptions present at its start;
    // the wire-outs are left out when `stillServed` says the handler was removed meanwhile.
    void ServeTriggerOutsAndWireOuts(zpCTavrel& device, const zpTEndpointWords& triggerOuts,
                                     const zpTEndpointWords& wireOuts,
                                     const std::function<bool()>& stillServed) const;

    // False from the moment the handler is destroyed; lets the device object skip a handler
    // that a callback destroyed during its pass.
    std::weak_ptr<const bool> Lifetime() const
    {
        return std::shared_ptr<const bool>(m_state, &m_state->alive);
    }

private:
    struct Subscription
    {
        uint32_t eventType;
        uint32_t endpoint;
        Callback callback;
    };

    // What outlives the handler, so that a pass can tell after each callback whether the handler
    // still exists and still holds the list the pass began with, without touching the handler.
    struct State
    {
        bool alive = true;
        uint64_t list = 0; // counts the lists: a pass stops when its list was destroyed
    };
    struct Pass
    {
        std::shared_ptr<const State> state;
        uint64_t list;
        size_t count;
    };
    Pass BeginPass() const { return {m_state, m_state->list, m_subscriptions.size()}; }
    static bool Continues(const Pass& pass) { return pass.state->alive && pass.state->list == pass.list; }
    // False when the pass has to stop; the handler may be gone by then.
    bool Serve(const Pass& pass, uint32_t eventType, zpCTavrel& device, const zpTEndpointWords& words) const;

    // Each subscription is shared, so the one being served outlives a change of the list.
    std::vector<std::shared_ptr<const Subscription>> m_subscriptions;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
