#pragma once
// The realm "test": a fixed set of simulated devices, decided when the realm is created.

#include "zpCMonitoringLoop.h"
#include "zpCTavrelManagerImpl.h"

#include <string>
#include <vector>

class zpCTavrelManagerImplTest : public zpCTavrelManagerImpl
{
public:
    // The devices are "test", "test2", ... "test<N+1>" for N in zpTEST_DEVICES_NUM (0 when it is
    // not set or not a number).
    explicit zpCTavrelManagerImplTest(zpCRealmReports& callbacks);

    // Reports every simulated device, in order, on the calling thread.
    void StartMonitoring() override;
    void StopMonitoring() override;
    int32_t RunMonitoringLoop(void* reserved, int32_t timeoutMs) override;
    void ExitMonitoringLoop(int32_t exitCode) override;
    // "" stands for "test".
    std::unique_ptr<zpCTavrelImpl> Open(const std::string& serial) override;

    const std::vector<std::string>& Serials() const { return m_serials; }

    // The serial numbers of N + 1 simulated devices named after `base` ("test", "test2", ...).
    static std::vector<std::string> MakeSerials(const std::string& base, int32_t n);
    // N as the environment sets it.
    static int32_t DeviceNumberFromEnvironment();

private:
    zpCRealmReports& m_callbacks;
    std::vector<std::string> m_serials;
    zpCMonitoringLoop m_loop;
};
