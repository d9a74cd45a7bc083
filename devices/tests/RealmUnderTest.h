#pragma once
// A realm driven by a test as the device manager drives it: monitoring started, devices opened by
// serial number, its reports received by the test's own receiver. The manager itself links every
// realm and every device kind; a test of one kind or one realm needs only the realm.

#include "zpCTavrel.h"
#include "zpCTavrelManagerImpl.h"

#include <memory>
#include <string>
#include <utility>

// Reports: a zpCRealmReports of the test's; Realm: a realm that reports to one.
template <class Reports, class Realm> class RealmUnderTest : public Reports
{
public:
    template <class... Arguments>
    explicit RealmUnderTest(Arguments&&... arguments) : Reports(std::forward<Arguments>(arguments)...)
    {
    }

    void StartMonitoring() { m_realm.StartMonitoring(); }
    // A new open device object, or nullptr when the realm has no device of that serial number.
    std::unique_ptr<zpCTavrel> Open(const std::string& serial)
    {
        std::unique_ptr<zpCTavrelImpl> impl = m_realm.Open(serial);
        if (!impl)
            return nullptr;
        return std::make_unique<zpCTavrel>(std::move(impl));
    }
    Realm& GetRealm() { return m_realm; }

private:
    // Made after the receiver and gone before it, so that no report reaches a receiver that is
    // not there.
    Realm m_realm{*this};
};
