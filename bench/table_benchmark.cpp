// Probes of the solved game's table under Google Benchmark: a position with every move's value,
// warm (its blocks read before) and cold (a reader just opened), the perfect player's choice in a
// drawn position, which probes every drawing move's replies too, and the blocks a whole game's
// probes read. The table is QUINTAROLE_TABLE, else build/quintarole.table (./run solve makes it).
#include "game/captures.h"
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

// A game of 60 plies (8 random, then the perfect player on both sides) probed position by position
// by a reader opened at its start, as an analysis beside the board would: what it reads from the
// file, at most (a block read again after the reader let it go counts twice).
void aGameOfProbes(benchmark::State& state) {
    TableFile chooser;
    if (!openTable(state, chooser)) {
        return;
    }
    std::mt19937_64 random(60);
    double blocks = 0;
    double bytes = 0;
    double plies = 0;
    for (auto _ : state) {
        TableFile table;
        std::string error;
        table.open(tablePath(), error);
        setStartPosition();
        Position position = livePosition();
        for (int ply = 0; ply < 60; ++ply) {
            ProbeResult result;
            if (!probePosition(table, position, result, error) || result.moveCount == 0) {
                break;
            }
            ProbeResult choices;
            probePosition(chooser, position, choices, error);
            const MoveValue& m =
                ply < 8 ? choices.moves[random() % static_cast<unsigned>(choices.moveCount)]
                        : choices.moves[perfectChoice(chooser, position, choices, random())];
            ++plies;
            if (playMoveOn(position, m.from, m.to).gameOver) {
                break;
            }
        }
        blocks += static_cast<double>(table.reads().blocks);
        bytes += static_cast<double>(table.reads().bytes);
    }
    state.counters["blocks"] = benchmark::Counter(blocks, benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
    state.counters["plies"] = benchmark::Counter(plies, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(aGameOfProbes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(probeWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(probeCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(perfectChoiceInADraw)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
