#pragma once
// An opened simulated device of the test realm, for tests that need a real device object.

#include <memory>
#include <string>

#include "zpCTavrel.h"
#include "zpCTavrelManager.h"

class TestRealm : public zpCTavrelManager
{
public:
    TestRealm() : zpCTavrelManager("test") {}
    void OnDeviceAdded(const std::string&) override {}
    void OnDeviceRemoved(const std::string&) override {}
};

inline std::unique_ptr<zpCTavrel> OpenTestDevice()
{
    TestRealm realm;
    return realm.Open("test");
}
