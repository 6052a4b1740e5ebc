// The bench: a fixed suite of positions from real play, each searched at levels 1, 5, 7 and 8.
#pragma once

#include "engine/choose.h"

#include <cstdint>
#include <string>

struct SuitePosition {
    const char* board; // 21 characters, b w or ., Black to move
    std::int32_t lastFrom;
    std::int32_t lastTo;
    std::int32_t count;
};

extern const SuitePosition suitePositions[];
extern const int suitePositionCount;

constexpr int suiteLevels[] = {1, 5, 7, 8};

ChooseQuery suiteQuery(const SuitePosition& position, int level);
// Searches every position at the level; returns the nodes.
std::uint64_t runSuiteLevel(int level);
// The whole bench, a line per level and the summary line last.
std::string runBench();
