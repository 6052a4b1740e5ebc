// The solver's fast form of the rules over point sets, against the game's own move.
#include "game/rules.h"
#include "solve/point_sets.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

namespace {

// Each pair is stored with the smaller point first, so a link met from both of its ends goes into
// the set once. A negative link is an empty entry and is skipped.
std::set<std::pair<int, int>> lines() {
    std::set<std::pair<int, int>> all;
    for (int p = 0; p < PointCount; ++p) {
        for (int link : board[p].links) {
            if (link >= 0) {
                all.insert({std::min(p, link), std::max(p, link)});
            }
        }
    }
    return all;
}

} // namespace

TEST(BoardSymmetries, EightMapsEachTakeTheLinesOntoTheLines) {
    const PointSetTables& t = pointSetTables();
    const auto all = lines();
    ASSERT_EQ(all.size(), 36u);
    std::set<std::vector<int>> distinct;
    // A map can swap the order of a line's two ends, so each image pair is sorted again before it
    // is compared with the sorted originals. The maps are also gathered as whole vectors, because
    // eight copies of one valid map would pass the line check alone.
    for (const auto& map : t.symmetry) {
        std::set<std::pair<int, int>> images;
        for (const auto& [a, b] : all) {
            images.insert({std::min<int>(map[a], map[b]), std::max<int>(map[a], map[b])});
        }
        EXPECT_EQ(images, all);
        distinct.insert(std::vector<int>(map, map + PointCount));
    }
    EXPECT_EQ(distinct.size(), 8u);
    // The text's own reflection across the horizontal diameter is one of them.
    const std::vector<int> reflection = {3, 1,  2,  0,  4,  6,  5,  7,  8,  11, 10,
                                         9, 12, 15, 16, 13, 14, 18, 17, 20, 19};
    EXPECT_TRUE(distinct.count(reflection));
}

TEST(PointSetRules, SlidesAndCapturesAsTheGameDoesOnRandomPositions) {
    const PointSetTables& t = pointSetTables();
    std::mt19937 random(18);
    int moves = 0;
    int captures = 0;
    for (int round = 0; round < 20000; ++round) {
        Position position{};
        for (auto& state : position.states) {
            state = Empty;
        }
        // Crowded boards, so that many moves capture.
        for (int side : {Black, White}) {
            // This gives 3 to 9 stones a side. Two full sides take 18 of the 21 points, so a free
            // point always remains and the placing loop can finish.
            const int stones = 3 + static_cast<int>(random() % 7);
            for (int placed = 0; placed < stones;) {
                const int p = static_cast<int>(random() % PointCount);
                if (position.states[p] == Empty) {
                    position.states[p] = side;
                    ++placed;
                }
            }
        }
        position.sideToMove = static_cast<std::int32_t>(random() % 2);
        const std::int32_t side = position.sideToMove;
        const PointSet mover = stonesOf(position.states, side);
        const PointSet other = stonesOf(position.states, opponentOf(side));
        EXPECT_EQ(allGroupsBreathe(t, mover, other), surroundedStones(position.states, side) == 0);
        Slide slides[MostSlides];
        const int count = legalSlides(position.states, side, slides);
        for (int i = 0; i < count; ++i) {
            // playMoveOn changes the position it is given, so every slide starts from a fresh copy
            // while the sets `mover` and `other` keep describing the position before the move.
            Position after = position;
            const MoveOutcome outcome = playMoveOn(after, slides[i].from, slides[i].to);
            const SetSlide s = slideStone(t, mover, other, slides[i].from, slides[i].to);
            ASSERT_EQ(s.captured, outcome.captured);
            ASSERT_EQ(s.mover, stonesOf(after.states, side));
            ASSERT_EQ(s.other, stonesOf(after.states, opponentOf(side)));
            // The game's own end of play must coincide exactly with the opponent's stones falling
            // below FewestStones, which is the only test the set form has.
            ASSERT_EQ(stoneCount(s.other) < FewestStones, outcome.gameOver);
            ++moves;
            captures += s.captured != 0;
        }
    }
    // These floors keep the test from passing on too little: 50000 moves is an average of 2.5 for
    // each of the 20000 rounds.
    EXPECT_GT(moves, 50000);
    EXPECT_GT(captures, 5000);
}
