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

void zpCEventHandler::Subscribe(uint32_t endpoint, uint32_t eventType, Callback callback)
{
    m_subscriptions.push_back({eventType, endpoint, std::move(callback)});
}

void zpCEventHandler::DestroySubscriptions()
{
    m_subscriptions.clear();
}

void zpCEventHandler::ServeTriggerOuts(zpCTavrel& device, const zpTEndpointWords& triggerOuts) const
{
    for (const Subscription& subscription : m_subscriptions)
    {
        if (subscription.eventType != TriggerOutEvent ||
            !InRange(subscription.endpoint, zpCTavrel::TriggerOutFirst, zpCTavrel::TriggerOutLast))
        {
            continue;
        }
        const uint32_t word = triggerOuts[subscription.endpoint - zpCTavrel::TriggerOutFirst];
        if (word != 0 && subscription.callback)
        {
            subscription.callback({&device, static_cast<int32_t>(subscription.endpoint), word});
        }
    }
}

void zpCEventHandler::ServeWireOuts(zpCTavrel& device, const zpTEndpointWords& wireOuts) const
{
    for (const Subscription& subscription : m_subscriptions)
    {
        if (subscription.eventType != WireOutEvent ||
            !InRange(subscription.endpoint, zpCTavrel::WireOutFirst, zpCTavrel::WireOutLast))
        {
            continue;
        }
        const uint32_t word = wireOuts[subscription.endpoint - zpCTavrel::WireOutFirst];
        if (subscription.callback)
        {
            subscription.callback({&device, static_cast<int32_t>(subscription.endpoint), word});
        }
    }
}
