#pragma once
// What the benchmarks that set a path beside its reference share: processor time of the process
// (the time the machine gave to others does not count, so the figures hold on a loaded machine),
// and turns taken between the two, the one that goes first alternating, so that neither always
// meets the caches and the load that the other left.

#include <time.h>

namespace zpBench
{

inline double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class Turns
{
public:
    // Runs both once, in the order opposite to the last call's. Each reports the seconds it took
    // (what it times is its own choice), or a negative number when it failed, which ends the turn
    // and makes the result false.
    template <typename Measured, typename Reference> bool Take(Measured&& measured, Reference&& reference)
    {
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool measuredNow = (turn == 0) == m_measuredFirst;
            const double seconds = measuredNow ? measured() : reference();
            if (seconds < 0)
                return false;
            (measuredNow ? m_measured : m_reference) += seconds;
            if (measuredNow)
                m_lastMeasured = seconds;
        }
        m_measuredFirst = !m_measuredFirst;
        return true;
    }

    double LastMeasured() const { return m_lastMeasured; }
    double Measured() const { return m_measured; }
    double Reference() const { return m_reference; }

private:
    bool m_measuredFirst = true;
    double m_lastMeasured = 0;
    double m_measured = 0;
    double m_reference = 0;
};

} // namespace zpBench
