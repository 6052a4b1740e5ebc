// Probes of the solved game's table under Google Benchmark: a position with every move's value,
// warm (its blocks read before) and cold (a reader just opened), and the perfect player's choice
// in a drawn position, which probes every drawing move's replies too. The table is
// QUINTAROLE_TABLE, else build/quintarole.table (./run solve makes it).
#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/table_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::string tablePath() {
    const char* named = std::getenv("QUINTAROLE_TABLE");
    return named != nullptr ? named : "build/quintarole.table";
}

// Positions of the largest classes, where games spend their first plies; few enough that their
// blocks all stay in the reader's cache.
std::vector<Position> samplePositions(const TableFile& table, bool drawnOnly) {
    std::mt19937_64 random(25);
    std::vector<Position> positions;
    const int classes[] = {classOf(6, 6), classOf(5, 6), classOf(6, 5), classOf(5, 5)};
    while (positions.size() < 24) {
        const int c = classes[positions.size() % 4];
        PointSet mover;
        PointSet other;
        if (slotKind(c, random() % positionIndex().classSize[c], mover, other) != SlotKind::Position) {
            continue;
        }
        const Position position = positionFromSets(mover, other, White);
        ProbeResult result;
        std::string error;
        if (probePosition(table, position, result, error) && (!drawnOnly || !isDecided(result.value))) {
            positions.push_back(position);
        }
    }
    return positions;
}

bool openTable(benchmark::State& state, TableFile& table) {
    std::string error;
    if (!table.open(tablePath(), error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void probeWarm(benchmark::State& state) {
    TableFile table;
    if (!openTable(state, table)) {
        return;
    }
    const std::vector<Position> positions = samplePositions(table, false);
    std::size_t next = 0;
    for (auto _ : state) {
        ProbeResult result;
        std::string error;
        benchmark::DoNotOptimize(probePosition(table, positions[next++ % positions.size()], result, error));
    }
}

void probeCold(benchmark::State& state) {
    TableFile sampler;
    if (!openTable(state, sampler)) {
        return;
    }
    const std::vector<Position> positions = samplePositions(sampler, false);
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TableFile table;
        std::string error;
        table.open(tablePath(), error);
        state.ResumeTiming();
        ProbeResult result;
        benchmark::DoNotOptimize(probePosition(table, positions[next++ % positions.size()], result, error));
    }
}

void perfectChoiceInADraw(benchmark::State& state) {
    TableFile table;
    if (!openTable(state, table)) {
        return;
    }
    const std::vector<Position> positions = samplePositions(table, true);
    std::size_t next = 0;
    for (auto _ : state) {
        const Position& position = positions[next++ % positions.size()];
        ProbeResult result;
        std::string error;
        probePosition(table, position, result, error);
        benchmark::DoNotOptimize(perfectChoice(table, position, result, 1));
    }
}

} // namespace

BENCHMARK(probeWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(probeCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(perfectChoiceInADraw)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
