// The bench suite under Google Benchmark: each level's positions searched once per iteration.
#include "engine/bench_suite.h"
#include "engine/choose.h"

#include <benchmark/benchmark.h>

namespace {

// The level comes from the Arg values registered below; one iteration is a pass over the whole
// suite.
void suiteAtLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        nodes += runSuiteLevel(level);
    }
    // kIsRate has the library divide the total by the measured time, while the next counter is the
    // mean for one pass.
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["nodes"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(suiteAtLevel)->Arg(1)->Arg(5)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Loaded here, ahead of the timed loops.
    prepareEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
