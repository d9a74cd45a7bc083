/*
 * Presents a fixed set of simulated devices as a realm. The constructor settles the serials once
 * from the environment; StartMonitoring announces them and Open accepts no others. The monitoring
 * loop calls go straight to the loop object and have no effect on the devices.
 */
#include "zpCTavrelManagerImplTest.h"

#include "zpCTestTavrel.h"
#include "zpTestEnvironment.h"

#include <algorithm>

zpCTavrelManagerImplTest::zpCTavrelManagerImplTest(zpCRealmReports& callbacks)
    : m_callbacks(callbacks), m_serials(MakeSerials("test", DeviceNumberFromEnvironment()))
{
}

std::vector<std::string> zpCTavrelManagerImplTest::MakeSerials(const std::string& base, int32_t n)
{
    std::vector<std::string> serials{base};
    // Numbering starts at 2 because the base name is the first device: 3 gives test, test2, test3
    // and test4. The 64-bit counter keeps n + 1 from overflowing at the largest int32_t, and a
    // negative n adds nothing.
    for (int64_t number = 2; number <= int64_t{n} + 1; ++number)
        serials.push_back(base + std::to_string(number));
    return serials;
}

int32_t zpCTavrelManagerImplTest::DeviceNumberFromEnvironment()
{
    const std::optional<zpTParsedNumber> n = ReadNumberVariable("zpTEST_DEVICES_NUM");
    // Unset, malformed and out-of-range values all leave just the base device.
    return n && n->status == zpENumberParse::Ok ? n->value : 0;
}

void zpCTavrelManagerImplTest::StartMonitoring()
{
    for (const std::string& serial : m_serials)
        m_callbacks.OnDeviceAdded(serial);
}

void zpCTavrelManagerImplTest::StopMonitoring() {}

int32_t zpCTavrelManagerImplTest::RunMonitoringLoop(void* reserved, int32_t timeoutMs)
{
    return m_loop.Run(timeoutMs);
}

void zpCTavrelManagerImplTest::ExitMonitoringLoop(int32_t exitCode)
{
    m_loop.Exit(exitCode);
}

std::unique_ptr<zpCTavrelImpl> zpCTavrelManagerImplTest::Open(const std::string& serial)
{
    const std::string wanted = serial.empty() ? "test" : serial;
    if (std::find(m_serials.begin(), m_serials.end(), wanted) == m_serials.end())
        return nullptr;
    return std::make_unique<zpCTestTavrel>(wanted);
}
