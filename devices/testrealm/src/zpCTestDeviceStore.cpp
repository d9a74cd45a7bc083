/*
 * Holds the state that all simulated devices in the process share: saved settings, two reset
 * profiles and a wandering temperature. Callers reach it through Instance and exchange whole
 * copies under one mutex, so no reader sees a half-written value. Reset brings back the starting
 * state, including the random sequence.
 */
#include "zpCTestDeviceStore.h"

namespace
{
constexpr double kStartTemperature = 38.5;
constexpr double kTemperatureStep = 0.25;
constexpr double kTemperatureHigh = 60.0;
constexpr double kTemperatureLow = 30.0;

bool IsStoredMethod(int32_t method)
{
    return method == ZP_FPGACONFIGURATIONMETHOD_NVRAM || method == ZP_FPGACONFIGURATIONMETHOD_JTAG;
}
} // namespace

zpCTestDeviceStore& zpCTestDeviceStore::Instance()
{
    // Initialisation of a local static is thread-safe, so two devices may make the first call at
    // the same time.
    static zpCTestDeviceStore store;
    return store;
}

zpCTestDeviceStore::zpCTestDeviceStore()
{
    Reset();
}

void zpCTestDeviceStore::Reset()
{
    std::lock_guard lock(m_mutex);
    m_ints.clear();
    m_strings.clear();
    m_profiles[0] = zpTFPGAResetProfile{};
    m_profiles[1] = zpTFPGAResetProfile{};
    m_temperature = kStartTemperature;
    // Reseeding makes the temperature take the same path after each reset.
    m_random.seed(std::minstd_rand::default_seed);
}

void zpCTestDeviceStore::LoadSettings(IntSettings& ints, StringSettings& strings)
{
    std::lock_guard lock(m_mutex);
    ints = m_ints;
    strings = m_strings;
}

void zpCTestDeviceStore::SaveSettings(const IntSettings& ints, const StringSettings& strings)
{
    std::lock_guard lock(m_mutex);
    m_ints = ints;
    m_strings = strings;
}

bool zpCTestDeviceStore::GetResetProfile(int32_t method, zpTFPGAResetProfile& profile)
{
    // This check also guards the array index; a rejected method leaves the caller's profile
    // untouched.
    if (!IsStoredMethod(method))
        return false;
    std::lock_guard lock(m_mutex);
    profile = m_profiles[method];
    return true;
}

bool zpCTestDeviceStore::SetResetProfile(int32_t method, const zpTFPGAResetProfile& profile)
{
    if (!IsStoredMethod(method))
        return false;
    std::lock_guard lock(m_mutex);
    m_profiles[method] = profile;
    return true;
}

double zpCTestDeviceStore::StepTemperature()
{
    std::lock_guard lock(m_mutex);
    if (m_random() % 2 == 1)
    {
        // The bound is tested before the step, so 60.0 still rises to 60.25 and 30.0 still falls
        // to 29.75. Beyond a bound, a draw in the same direction leaves the value as it is.
        if (m_temperature <= kTemperatureHigh)
            m_temperature += kTemperatureStep;
    }
    else if (m_temperature >= kTemperatureLow)
    {
        m_temperature -= kTemperatureStep;
    }
    return m_temperature;
}
