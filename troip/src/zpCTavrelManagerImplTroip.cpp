#include "zpCTavrelManagerImplTroip.h"

#include "zpCTavrelManagerImplTest.h"
#include "zpCTroipTavrel.h"
#include "zpLog.h"

#include <algorithm>
#include <exception>
#include <thread>

zpCTavrelManagerImplTroip::zpCTavrelManagerImplTroip(zpCRealmReports& callbacks, zpTTroipAddress address)
    : m_callbacks(callbacks), m_address(std::move(address)),
      m_serials(zpCTavrelManagerImplTest::MakeSerials(
          "remote", zpCTavrelManagerImplTest::DeviceNumberFromEnvironment()))
{
}

void zpCTavrelManagerImplTroip::StartMonitoring()
{
    std::thread reporter(
        [this]
        {
            // An exception must not leave the thread: it would end the process.
            try
            {
                for (const std::string& serial : m_serials)
                    m_callbacks.OnDeviceAdded(serial);
            }
            catch (const std::exception& e)
            {
                LogMessage(ZP_LOG_ERROR, "Reporting a remote device failed: %s", e.what());
            }
            catch (...)
            {
                LogMessage(ZP_LOG_ERROR, "Reporting a remote device failed.");
            }
        });
    reporter.join();
}

void zpCTavrelManagerImplTroip::StopMonitoring() {}

int32_t zpCTavrelManagerImplTroip::RunMonitoringLoop(void* reserved, int32_t timeoutMs)
{
    return m_loop.Run(timeoutMs);
}

void zpCTavrelManagerImplTroip::ExitMonitoringLoop(int32_t exitCode)
{
    m_loop.Exit(exitCode);
}

std::unique_ptr<zpCTavrelImpl> zpCTavrelManagerImplTroip::Open(const std::string& serial)
{
    if (std::find(m_serials.begin(), m_serials.end(), serial) == m_serials.end())
        return nullptr;
    return std::make_unique<zpCTroipTavrel>(serial);
}
