#pragma once
// The remote realm of the stand-in library: the simulated boards of a server, reported from a
// thread of the library's own as a real connection would report them.

#include "zpCMonitoringLoop.h"
#include "zpCTavrelManagerImpl.h"
#include "zpTroipAddress.h"

#include <string>
#include <vector>

class zpCTavrelManagerImplTroip : public zpCTavrelManagerImpl
{
public:
    // The boards are "remote", "remote2", ... "remote<N+1>" for N in zpTEST_DEVICES_NUM.
    zpCTavrelManagerImplTroip(zpCRealmReports& callbacks, zpTTroipAddress address);
    // Reports every board from a thread of the library's own and returns once all are reported,
    // as every realm reports the devices present before its monitoring has started. Nothing is
    // watched afterwards, so there is nothing to stop.
    void StartMonitoring() override;
    void StopMonitoring() override;
    int32_t RunMonitoringLoop(void* reserved, int32_t timeoutMs) override;
    void ExitMonitoringLoop(int32_t exitCode) override;
    std::unique_ptr<zpCTavrelImpl> Open(const std::string& serial) override;

private:
    zpCRealmReports& m_callbacks;
    zpTTroipAddress m_address;
    std::vector<std::string> m_serials;
    zpCMonitoringLoop m_loop;
};
