#pragma once
// The pipe benchmarks' round trips: the same data through the stack under test and through its
// references, each path timed in processor time, the one that goes first moving on at every
// iteration, and the best time of each kept.

#include "bench/turns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace zpBench
{

struct RoundTripPath
{
    // Sends `out` and reads it back into `in`; false when a transfer failed.
    std::function<bool()> roundTrip;
    double best = std::numeric_limits<double>::infinity();
};

// Checks that every path gives back `out` in `in`, then times them in turns; an iteration's time
// is that of paths[measured]. False, with the benchmark skipped, when a round trip fails or
// loses data.
inline bool TimeRoundTrips(benchmark::State& state, std::span<RoundTripPath> paths, std::size_t measured,
                           std::vector<uint8_t>& in, const std::vector<uint8_t>& out)
{
    for (RoundTripPath& path : paths)
    {
        std::fill(in.begin(), in.end(), 0);
        if (!path.roundTrip() || in != out)
        {
            state.SkipWithError("a round trip lost data");
            return false;
        }
    }
    std::size_t turn = 0;
    for (auto _ : state)
    {
        double measuredTime = 0;
        for (std::size_t i = 0; i < paths.size(); ++i)
        {
            const std::size_t which = (turn + i) % paths.size();
            const double start = ProcessSeconds();
            const bool ok = paths[which].roundTrip();
            const double elapsed = ProcessSeconds() - start;
            if (!ok)
            {
                state.SkipWithError("a round trip failed");
                return false;
            }
            paths[which].best = std::min(paths[which].best, elapsed);
            if (which == measured)
                measuredTime = elapsed;
        }
        ++turn;
        state.SetIterationTime(measuredTime);
    }
    if (in != out)
    {
        state.SkipWithError("the round trip lost data");
        return false;
    }
    return true;
}

} // namespace zpBench
