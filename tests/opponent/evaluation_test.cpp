#include "support/analysis_fixture.h"

#include "opponent/evaluation.h"

#include <gtest/gtest.h>

namespace {

TEST(Evaluation, StartPositionIsEven) {
    setPosition(StartPosition);
    EXPECT_EQ(evaluatePosition(Black), 0);
    EXPECT_EQ(evaluatePosition(White), 0);
}

TEST(Evaluation, AStoneMoreIsWorth512) {
    // Black 0, 13, 1 and White 3, 4 have seven liberties each and seal nothing.
    place({0, 13, 1}, {3, 4});
    EXPECT_EQ(evaluatePosition(Black), 512);
    EXPECT_EQ(evaluatePosition(White), -512);
}

TEST(Evaluation, LibertiesCountOncePerStone) {
    // 5 is a liberty of Black 9 and of Black 4: it counts twice. White 0 has 13 and 14.
    place({9, 4}, {0, 20});
    // Black: 9 has 5, 13, 14; 4 has 5, 6, 7, 8 -> 7. White: 0 has 13, 14; 20 has 13, 2, 12 -> 5.
    EXPECT_EQ(evaluatePosition(Black), 2);
}

TEST(Evaluation, TwoSealsCancel) {
    // White seals the top zone around Black 0; Black seals the bottom zone around White 3.
    place({0, 11, 15, 16}, {9, 13, 14, 3});
    ASSERT_TRUE(sealsOpponentZone(White));
    ASSERT_TRUE(sealsOpponentZone(Black));
    EXPECT_EQ(evaluatePosition(Black), 0); // three liberties each
    EXPECT_EQ(evaluatePosition(White), 0);
    setPointState(0, Empty); // no Black stone left in the top zone: only Black's seal counts
    EXPECT_EQ(evaluatePosition(Black), -512 + (3 - 6) + 200);
}

TEST(Evaluation, IsUnsafeMove) {
    struct Case {
        const char* what;
        std::initializer_list<int> black;
        std::initializer_list<int> white;
        int from;
        int to;
        bool unsafe;
        int wall = -1;
        int doomed = -1;
    };
    const Case cases[] = {
        {"destination holds a stone", {9}, {0}, 9, 0, false},
        {"destination is a wall", {9}, {}, 9, 0, false, 0},
        {"source is empty", {}, {13, 14, 5}, 9, 0, false},
        {"source holds the opponent", {}, {9}, 9, 0, false},
        {"trapped, and 5 can step into 9 away from 0", {9}, {13, 14, 5}, 9, 0, true},
        {"trapped, but 13 and 14 both touch 0", {9}, {13, 14}, 9, 0, false},
        {"the group keeps 18", {9, 14}, {13, 5}, 9, 0, false},
        {"out of the centre the vacated-point rule never applies", {4}, {8, 7, 6}, 4, 5, false, -1, 9},
        {"out of the centre while White holds every spoke", {4}, {9, 8, 7, 6}, 4, 5, true},
        {"into the centre while White holds every spoke", {8}, {9, 12, 10, 11}, 8, 4, true},
        {"into the centre while White holds three spokes", {8}, {9, 12, 11}, 8, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.black, c.white);
        if (c.wall >= 0) {
            setPointState(c.wall, Wall);
        }
        if (c.doomed >= 0) {
            setPointState(c.doomed, Doomed);
        }
        const std::string before = analysisText();
        EXPECT_EQ(isUnsafeMove(c.from, c.to), c.unsafe);
        EXPECT_EQ(analysisText(), before);
        EXPECT_TRUE(analysisSetsInStep());
    }
}

TEST(Evaluation, IsUnsafeMoveJudgesWithTheCapturedStonesStanding) {
    // Black 8 to 4 would take White 6 (shut in by Black 11, 7 and the stone on 4), but White holds
    // every spoke, so the move into the centre is unsafe all the same.
    place({8, 11, 7}, {9, 6, 10, 12});
    EXPECT_TRUE(holdsAllSpokes(White));
    EXPECT_TRUE(isUnsafeMove(8, 4));
}

} // namespace
