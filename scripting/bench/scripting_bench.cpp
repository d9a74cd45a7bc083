// The cost of one synchronous call of a trivial script function, with the full collection that
// follows every call and without it.

#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"

#include <benchmark/benchmark.h>

namespace
{

class MeasuredEngine : public zpCLuaScriptEngine
{
public:
    MeasuredEngine(zpCTavrel* device, bool collect) : zpCLuaScriptEngine(device)
    {
        m_collectAfterEachCall = collect;
        LoadScript("bench", "function add(a, b) return a + b end");
    }
};

void RunTrivialFunction(benchmark::State& state, bool collect)
{
    zpCTavrel device;
    MeasuredEngine engine(&device, collect);
    const ScriptValues args{int64_t{2}, int64_t{3}};
    ScriptValues results;
    for (auto _ : state)
    {
        engine.RunFunction(results, "add", args);
        benchmark::DoNotOptimize(results);
    }
}

void BM_RunFunctionWithFullCollection(benchmark::State& state)
{
    RunTrivialFunction(state, true);
}
void BM_RunFunctionWithoutCollection(benchmark::State& state)
{
    RunTrivialFunction(state, false);
}

BENCHMARK(BM_RunFunctionWithFullCollection);
BENCHMARK(BM_RunFunctionWithoutCollection);

} // namespace

BENCHMARK_MAIN();
