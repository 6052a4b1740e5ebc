#include "support/analysis_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(AnalysisBoard, LoadTakesTheLinksAndAPositionItsStatesSideAndMarks) {
    loadAnalysisBoard();
    for (int p = 0; p < PointCount; ++p) {
        for (int k = 0; k < LinkSlots; ++k) {
            EXPECT_EQ(analysisBoard[p].links[k], board[p].links[k]);
        }
    }
    analysisBoard[0].links[0] = 5;
    Position position = startPosition();
    position.states[4] = Doomed; // any state loads
    for (const std::int32_t side : {White, Black}) {
        position.sideToMove = side;
        loadAnalysisPosition(position);
        EXPECT_EQ(analysisSide, side);
        for (int p = 0; p < PointCount; ++p) {
            EXPECT_EQ(analysisBoard[p].state, position.states[p]) << p;
            EXPECT_EQ(analysisBoard[p].reached, position.states[p] == side) << p;
        }
        EXPECT_TRUE(analysisSetsInStep());
    }
    EXPECT_EQ(analysisBoard[0].links[0], 5); // a position leaves the links as loaded
    analysisBoard[0].links[0] = board[0].links[0];
}

TEST(AnalysisBoard, LibertyCountCountsOnlyEmptyLinks) {
    place({8}, {});
    setPointState(6, Doomed);
    setPointState(7, Wall);
    EXPECT_EQ(libertyCount(4), 1); // 5 Empty; 6 Doomed, 7 Wall, 8 Black
    EXPECT_EQ(libertyCount(-1), 0);
}

TEST(AnalysisBoard, EmptyNeighboursInLinkOrderAndTheLastOne) {
    place({0, 14}, {}); // 9 links 5, 0, 13, 14: Empty in positions 0 and 2
    int list[4] = {-9, -9, -9, -9};
    ASSERT_EQ(emptyNeighbours(9, list), 2);
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list[1], 13);
    EXPECT_EQ(lastEmptyNeighbour(9), 13);
    EXPECT_EQ(lastEmptyNeighbour(-1), -1);
    place({0}, {9, 13, 14});
    EXPECT_EQ(lastEmptyNeighbour(0), -1);
}

TEST(AnalysisBoard, ResolveCapturesTakesExactlyTheGroupsWithoutLiberty) {
    struct Case {
        std::int32_t mode;
        const char* after;
    };
    // Black 0-13 is shut in by White 9, 14, 20; Black 3 keeps its liberties.
    const Case cases[] = {
        {CountOnly, "b..b.....w...bw.....w"},
        {MarkDoomed, "D..b.....w...Dw.....w"},
        {RemoveStones, "...b.....w....w.....w"},
        {7, "b..b.....w...bw.....w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        place({0, 13, 3}, {9, 14, 20});
        EXPECT_EQ(resolveCaptures(Black, c.mode), 2);
        EXPECT_EQ(analysisText(), c.after);
        EXPECT_TRUE(analysisSetsInStep());
        for (int p = 0; p < PointCount; ++p) {
            EXPECT_EQ(analysisBoard[p].reached, p == 3 ? 1 : 0) << p;
        }
    }
    place({3}, {});
    EXPECT_EQ(resolveCaptures(White, RemoveStones), 0);
    EXPECT_EQ(analysisText(), "...b.................");
}

TEST(AnalysisBoard, AWallOnTheOnlyLibertyLeavesNone) {
    place({0}, {9, 14});
    setPointState(13, Wall);
    EXPECT_EQ(resolveCaptures(Black, CountOnly), 1);
}

TEST(AnalysisBoard, CountCapturableOpponentsCountsTheOtherSide) {
    // Black 0-13 shut in by White; White 3 shut in by Black.
    place({0, 13, 11, 15, 16}, {9, 14, 20, 3});
    EXPECT_EQ(countCapturableOpponents(White), 2);
    EXPECT_EQ(countCapturableOpponents(Black), 1);
}

TEST(AnalysisBoard, SideGroupHasLibertyStopsAtMarks) {
    place({4}, {});
    for (AnalysisPoint& point : analysisBoard) {
        point.reached = 0;
    }
    analysisBoard[4].reached = 1;
    EXPECT_FALSE(sideGroupHasLiberty(4));
    EXPECT_FALSE(sideGroupHasLiberty(-1));
}

TEST(AnalysisBoard, SideGroupHasLibertyFromAWallWalksTheStonesAroundIt) {
    // Wall on 13 among Black 0, 20 and 9, all shut in by White.
    place({0, 20, 9}, {14, 5, 2, 12});
    setPointState(13, Wall);
    for (AnalysisPoint& point : analysisBoard) {
        point.reached = 0;
    }
    EXPECT_FALSE(sideGroupHasLiberty(13));
    for (int p : {13, 0, 20, 9, 14, 5, 2, 12}) {
        EXPECT_EQ(analysisBoard[p].reached, 1) << p; // the walked stones and the White ones next to them
    }
    EXPECT_FALSE(hasOpponentNeighbour(9, false));
    EXPECT_TRUE(hasOpponentNeighbour(9, true));

    setPointState(12, Empty); // now 20 has a liberty
    for (AnalysisPoint& point : analysisBoard) {
        point.reached = 0;
    }
    EXPECT_TRUE(sideGroupHasLiberty(13));
}

TEST(AnalysisBoard, NeighbourTests) {
    place({}, {5, 6, 7});
    EXPECT_TRUE(hemmedByOpponent(4));
    EXPECT_TRUE(hemmedByOpponent(-1));
    EXPECT_FALSE(hasOpponentNeighbour(-1, true));
    EXPECT_FALSE(hasFriendlyNeighbour(4));
    for (int p = 0; p < PointCount; ++p) {
        for (int q = -1; q < PointCount; ++q) {
            EXPECT_EQ(areLinked(p, q), pointsLinked(p, q)) << p << "-" << q;
        }
    }
    EXPECT_TRUE(areLinked(4, 5));
    EXPECT_FALSE(areLinked(4, 9));
    place({8}, {5, 6});
    EXPECT_FALSE(hemmedByOpponent(4));
    EXPECT_TRUE(hasFriendlyNeighbour(4));
    setPosition(analysisText(), White); // the questions follow the side to move
    EXPECT_FALSE(hemmedByOpponent(4));
    EXPECT_TRUE(hasOpponentNeighbour(4, false));
}

} // namespace
