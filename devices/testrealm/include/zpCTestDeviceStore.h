#pragma once
// What the simulated test devices of one process share: saved settings, stored reset profiles and
// the simulated temperature. Nothing of it is written to disk. Devices of two windows may reach it
// at the same time, so every access goes through one lock; the last writer wins.

#include "zpTavrelTypes.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>

class zpCTestDeviceStore
{
public:
    using IntSettings = std::map<std::string, uint32_t>;
    using StringSettings = std::map<std::string, std::string>;

    static zpCTestDeviceStore& Instance();

    void LoadSettings(IntSettings& ints, StringSettings& strings);
    void SaveSettings(const IntSettings& ints, const StringSettings& strings);

    // Methods 0 and 1 only; false for any other method.
    bool GetResetProfile(int32_t method, zpTFPGAResetProfile& profile);
    bool SetResetProfile(int32_t method, const zpTFPGAResetProfile& profile);

    // Moves the temperature one step of 0.25 up or down, by chance, and returns it. It rises only
    // from 60.0 or below and falls only from 30.0 or above, so it stays within 29.75 to 60.25.
    double StepTemperature();

    // Back to the state of a fresh process. For tests.
    void Reset();

private:
    zpCTestDeviceStore();

    std::mutex m_mutex;
    IntSettings m_ints;
    StringSettings m_strings;
    zpTFPGAResetProfile m_profiles[2];
    double m_temperature;
    std::minstd_rand m_random;
};
