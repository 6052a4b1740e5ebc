/*
 * Searches the fixed positions through chooseMove and adds up the nodes, either for one level or
 * as a timed report over the suite's levels. Both ways build their queries with the same function,
 * so they search the same things. prepareEngine must have run before either. Node counts and move
 * hashes serve to compare two builds, while the times depend on the machine.
 */
#include "engine/bench_suite.h"

#include "game/board_text.h"

#include <chrono>
#include <cstdio>

ChooseQuery suiteQuery(const SuitePosition& position, int level) {
    ChooseQuery query{};
    // The suite is ours and fixed; the bench test checks every position reads.
    boardFromText(position.board, query.states);
    query.level = level;
    query.lastFrom = position.lastFrom;
    query.lastTo = position.lastTo;
    query.count = position.count;
    // chooseMove fixes the tick count at this value, so the clock does not vary the query between
    // runs.
    query.tick = 0;
    return query;
}

std::uint64_t runSuiteLevel(int level) {
    std::uint64_t nodes = 0;
    for (int i = 0; i < suitePositionCount; ++i) {
        nodes += chooseMove(suiteQuery(suitePositions[i], level)).nodes;
    }
    return nodes;
}

std::string runBench() {
    using Clock = std::chrono::steady_clock;
    std::string out;
    std::uint64_t totalNodes = 0;
    double totalMs = 0;
    char line[256];
    for (int level : suiteLevels) {
        std::uint64_t nodes = 0;
        double levelMs = 0;
        double slowestMs = 0;
        int slowest = 0;
        std::uint32_t moves = 2166136261u; // FNV-1a over the moves chosen
        for (int i = 0; i < suitePositionCount; ++i) {
            const ChooseQuery query = suiteQuery(suitePositions[i], level);
            const auto start = Clock::now();
            const ChooseAnswer answer = chooseMove(query);
            // The time covers chooseMove alone, not the building of the query or the hashing.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            nodes += answer.nodes;
            levelMs += ms;
            if (ms > slowestMs) {
                slowestMs = ms;
                slowest = i;
            }
            // A point is below 21 and fits in five bits, so each pair packs to its own number: 17
            // to 10 gives 17 * 32 + 10 = 554.
            moves = (moves ^ static_cast<std::uint32_t>(answer.from * 32 + answer.to)) * 16777619u;
        }
        std::snprintf(line, sizeof line,
                      "level %d: %d positions %llu nodes %.1f ms moves %08x slowest %.2f ms (position %d)\n",
                      level, suitePositionCount, static_cast<unsigned long long>(nodes), levelMs, moves,
                      slowestMs, slowest);
        out += line;
        totalNodes += nodes;
        totalMs += levelMs;
    }
    // Nodes per millisecond times 1000; a total time of zero gives 0 instead of a division by
    // zero.
    const double nps = totalMs > 0 ? static_cast<double>(totalNodes) * 1000.0 / totalMs : 0.0;
    std::snprintf(line, sizeof line, "bench: %llu nodes %.0f ms %.0f nodes/s",
                  static_cast<unsigned long long>(totalNodes), totalMs, nps);
    out += line;
    return out;
}
