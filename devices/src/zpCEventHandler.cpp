/*
 * Hands endpoint words to the callbacks subscribed to them, in order of subscription. A callback
 * may clear the subscriptions or destroy the handler, so each round of calls runs as a pass that
 * is checked against the shared state before every step and stops once it no longer continues.
 */
#include "zpCEventHandler.h"

#include "zpCTavrel.h"

#include <utility>

namespace
{

bool InRange(uint32_t endpoint, int32_t first, int32_t last)
{
    return endpoint >= static_cast<uint32_t>(first) && endpoint <= static_cast<uint32_t>(last);
}

} // namespace

zpCEventHandler::~zpCEventHandler()
{
    // A running pass learns of the destruction from this flag, as the handler's members are gone
    // by then.
    m_state->alive = false;
}

void zpCEventHandler::Subscribe(uint32_t endpoint, uint32_t eventType, Callback callback)
{
    m_subscriptions.push_back(
        std::make_shared<const Subscription>(Subscription{eventType, endpoint, std::move(callback)}));
}

void zpCEventHandler::DestroySubscriptions()
{
    m_subscriptions.clear();
    // Clearing alone would not show if the same callback subscribed anew and filled the old
    // indexes; the changed number does.
    ++m_state->list;
}

// Returns false when the pass was cut short, so that the caller starts nothing more with it.
bool zpCEventHandler::Serve(const Pass& pass, uint32_t eventType, zpCTavrel& device,
                            const zpTEndpointWords& words) const
{
    const bool trigger = eventType == TriggerOutEvent;
    const int32_t first = trigger ? zpCTavrel::TriggerOutFirst : zpCTavrel::WireOutFirst;
    const int32_t last = trigger ? zpCTavrel::TriggerOutLast : zpCTavrel::WireOutLast;
    for (size_t i = 0; i < pass.count; ++i)
    {
        // Checked before any member is read: the callback before may have destroyed the handler.
        if (!Continues(pass) || i >= m_subscriptions.size())
            return false;
        // This share keeps the callback alive while it runs, even if it clears the list.
        const std::shared_ptr<const Subscription> subscription = m_subscriptions[i];
        if (subscription->eventType != eventType || !InRange(subscription->endpoint, first, last))
            continue;
        const uint32_t word = words[subscription->endpoint - static_cast<uint32_t>(first)];
        // A trigger word with no bit set is no event, while wire-outs are reported even when zero.
        if (trigger && word == 0)
            continue;
        if (subscription->callback)
            subscription->callback({&device, static_cast<int32_t>(subscription->endpoint), word});
    }
    return Continues(pass);
}

void zpCEventHandler::ServeTriggerOuts(zpCTavrel& device, const zpTEndpointWords& triggerOuts) const
{
    Serve(BeginPass(), TriggerOutEvent, device, triggerOuts);
}

void zpCEventHandler::ServeWireOuts(zpCTavrel& device, const zpTEndpointWords& wireOuts) const
{
    Serve(BeginPass(), WireOutEvent, device, wireOuts);
}

void zpCEventHandler::ServeTriggerOutsAndWireOuts(zpCTavrel& device, const zpTEndpointWords& triggerOuts,
                                                  const zpTEndpointWords& wireOuts,
                                                  const std::function<bool()>& stillServed) const
{
    // One pass covers both halves: a trigger callback that clears the list also stops the
    // wire-outs. `stillServed` is asked between them, and only if the trigger half ran through.
    const Pass pass = BeginPass();
    if (Serve(pass, TriggerOutEvent, device, triggerOuts) && stillServed())
        Serve(pass, WireOutEvent, device, wireOuts);
}
