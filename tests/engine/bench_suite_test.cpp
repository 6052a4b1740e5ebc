/*
 * Parses the board text of each bench position, so a malformed entry fails with its index.
 */
#include "engine/bench_suite.h"
#include "game/board_text.h"

#include <gtest/gtest.h>

TEST(BenchSuite, EveryBenchPositionReads) {
    for (int i = 0; i < suitePositionCount; ++i) {
        std::int32_t states[PointCount];
        EXPECT_TRUE(boardFromText(suitePositions[i].board, states)) << "position " << i;
    }
}
