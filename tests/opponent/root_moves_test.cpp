#include "opponent/root_moves.h"

#include <gtest/gtest.h>

namespace {

void fill(std::initializer_list<std::int32_t> scores) {
    resetRootMoves();
    int i = 0;
    for (std::int32_t score : scores) {
        recordRootMove(i, i + 10, score, false);
        ++i;
    }
}

TEST(RootMoves, FetchesOutsideTheListYieldNone) {
    resetRootMoves();
    EXPECT_EQ(rootMoveAt(0), nullptr);
    EXPECT_EQ(nextRootMove(0, true), nullptr);
    fill({40, 39});
    EXPECT_EQ(rootMoveAt(-1), nullptr);
    EXPECT_EQ(rootMoveAt(2), nullptr);
    EXPECT_EQ(nextRootMove(1, true), nullptr);
    EXPECT_EQ(nextRootMove(-1, true), nullptr);
}

TEST(RootMoves, NextRootMoveWantsAnEqualScoreUnlessForced) {
    fill({40, 39});
    EXPECT_EQ(nextRootMove(0, false), nullptr);
    EXPECT_EQ(nextRootMove(0, true), rootMoveAt(1));
    fill({40, 40});
    EXPECT_EQ(nextRootMove(0, false), rootMoveAt(1));
    EXPECT_EQ(nextRootMove(0, true), rootMoveAt(1));
}

TEST(RootMoves, SortIsTheSelectionSortNotAStableOne) {
    fill({5, 7, 5, 7}); // A B C D
    sortRootMoves();
    const int expected[] = {1, 3, 2, 0}; // B D C A
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rootMoves.moves[i].from, expected[i]) << i;
        EXPECT_EQ(rootMoves.moves[i].to, expected[i] + 10) << i;
    }
    EXPECT_EQ(rootMoves.moves[0].score, 7);
    EXPECT_EQ(rootMoves.moves[3].score, 5);
}

TEST(RootMoves, SortingNoneOrOneChangesNothing) {
    fill({});
    sortRootMoves();
    EXPECT_EQ(rootMoves.count, 0);
    fill({-32767});
    sortRootMoves();
    EXPECT_EQ(rootMoves.count, 1);
    EXPECT_EQ(rootMoves.moves[0].score, -32767);
}

TEST(RootMoves, ARewoundListIsRewrittenInPlace) {
    fill({1, 2, 3, 4});
    rootMoves.lastWritten = -1;
    for (int i = 0; i < 4; ++i) {
        recordRootMove(20 - i, i, 100 + i, true);
    }
    EXPECT_EQ(rootMoves.count, 4);
    EXPECT_EQ(rootMoves.lastWritten, 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rootMoves.moves[i].from, 20 - i);
        EXPECT_EQ(rootMoves.moves[i].score, 100 + i);
    }
}

TEST(RootMoves, WritesPastTheCapacityAreDropped) {
    resetRootMoves();
    for (int i = 0; i < RootMoveCapacity + 3; ++i) {
        recordRootMove(0, 1, i, false);
    }
    EXPECT_EQ(rootMoves.count, RootMoveCapacity);
    EXPECT_EQ(rootMoves.moves[RootMoveCapacity - 1].score, RootMoveCapacity - 1);
}

} // namespace
