#pragma once
// The remote realm of the stand-in library: the simulated boards of a server, reported from a
// thread of the library's own as a real connection would report them.

#include "zpCMonitoringLoop.h"
#include "zpCTavrelManager.h"
#include "zpTroipAddress.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class zpCTavrelManagerImplTroip : public zpCTavrelManagerImpl
{
public:
    // The boards are "remote", "remote2", ... "remote<N+1>" for N in zpTEST_DEVICES_NUM.
    zpCTavrelManagerImplTroip(zpCTavrelManager& callbacks, zpTTroipAddress address);
    // Waits for the reporting thread, so no report reaches the manager after it.
    ~zpCTavrelManagerImplTroip() override;

    // Reports every board from the library's own thread; returns without waiting for it.
    void StartMonitoring() override;
    void StopMonitoring() override;
    int32_t RunMonitoringLoop(void* reserved, int32_t timeoutMs) override;
    void ExitMonitoringLoop(int32_t exitCode) override;
    std::unique_ptr<zpCTavrelImpl> Open(const std::string& serial) override;

private:
    void JoinReporter();

    zpCTavrelManager& m_callbacks;
    zpTTroipAddress m_address;
    std::vector<std::string> m_serials;
    std::mutex m_reporterMutex;
    std::thread m_reporter;
    // Set when monitoring stops, so a reporter still running sends nothing more.
    std::atomic<bool> m_stopping{false};
    zpCMonitoringLoop m_loop;
};
