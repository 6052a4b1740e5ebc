#include "support/analysis_fixture.h"

#include "opponent/novice.h"

#include <gtest/gtest.h>

namespace {

constexpr OpponentState NoPreviousMove{Novice, -1, -1, 2, 0};

// Novice's choice on the position the analysis board holds.
ComputerMove noviceChoice() {
    ComputerMove move{};
    move.moved = chooseNoviceMove(positionOf(analysisText()), NoPreviousMove, move.from, move.to);
    return move;
}

struct EscapeCase {
    const char* what;
    std::initializer_list<int> black;
    std::initializer_list<int> white;
    int point;
    std::int32_t scoreBefore;
    std::int32_t scoreAfter;
    int to; // -5: nothing recorded
};

TEST(Novice, EscapeRecords) {
    const EscapeCase cases[] = {
        // Black 13 has only 9; White 5 can step in; on 9 the stone would have 14.
        {"the escape works", {13, 16, 15}, {0, 20, 5}, 13, -32767, 500, 9},
        {"a working escape only beats lower scores", {13, 16, 15}, {0, 20, 5}, 13, 500, 500, -5},
        // The same with White on 14: on 9 the stone would have no liberty.
        {"the escape fails", {13, 16, 15}, {0, 20, 5, 14}, 13, -32767, -800, 9},
        {"a failing escape is recorded only below -800", {13, 16, 15}, {0, 20, 5, 14}, 13, -800, -800, -5},
        // Black 9 leaves White's single open spoke by 5, White 0 next to it, Black 6 in the centre.
        {"leaving the open spoke", {9, 6, 16}, {0, 8, 11, 12, 13, 14}, 9, -32767, -400, 5},
        {"leaving the open spoke only below -400", {9, 6, 16}, {0, 8, 11, 12, 13, 14}, 9, -400, -400, -5},
        {"the group has another liberty", {13, 0}, {20, 5}, 13, -32767, -32767, -5},
        {"the White stone next to the liberty also touches the stone", {0}, {9, 14}, 0, -32767, -32767, -5},
        {"the liberty is the centre", {5}, {9, 8, 7, 16}, 5, -32767, -32767, -5},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.black, c.white);
        const std::string before = analysisText();
        std::int32_t score = c.scoreBefore;
        int from = -5;
        int to = -5;
        tryNoviceEscape(c.point, score, from, to);
        EXPECT_EQ(score, c.scoreAfter);
        EXPECT_EQ(to, c.to);
        EXPECT_EQ(from, c.to == -5 ? -5 : c.point);
        EXPECT_EQ(analysisText(), before);
    }
}

// The liberty score, worked out by hand: Black's 0, 1 and 2 have three liberties each; White's
// 3, 11, 15 and 16 have one each but 3, which has none. Down to three stones against four or
// more, White's liberties stop counting and the spokes' ends and the centre cost 2.
TEST(Novice, LibertyScoreDownToThreeStones) {
    struct Case {
        const char* what;
        std::initializer_list<int> black;
        std::initializer_list<int> white;
        int score; // for a move to 5; one to 0, 3 or 4 scores `spokes` (the same when not down)
        int spokes;
    };
    const Case cases[] = {
        {"three against four", {0, 1, 2}, {3, 11, 15, 16}, 48 + 9, 48 + 9 - 2},
        {"three against five", {0, 1, 2}, {3, 9, 11, 15, 16}, 48 + 8, 48 + 8 - 2},
        {"two against four", {0, 1}, {3, 11, 15, 16}, 48 + 6, 48 + 6 - 2},
        {"four against four", {0, 1, 2, 4}, {3, 11, 15, 16}, 2 * (24 - 3) + 13, 2 * (24 - 3) + 13},
        {"three against three", {0, 1, 2}, {3, 15, 16}, 2 * (24 - 5) + 9, 2 * (24 - 5) + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.black, c.white);
        EXPECT_EQ(libertyScore(5), c.score);
        EXPECT_EQ(libertyScore(20), c.score);
        for (int to : {0, 3, 4}) {
            EXPECT_EQ(libertyScore(to), c.spokes) << "to " << to;
        }
    }
}

TEST(Novice, AWorkingEscapeIsBeatenOnlyByACapture) {
    place({13, 16, 15}, {0, 20, 5});
    ComputerMove move = noviceChoice();
    ASSERT_TRUE(move.moved);
    EXPECT_EQ(move.from, 13);
    EXPECT_EQ(move.to, 9);
    place({13, 6, 16, 15}, {0, 20, 5, 3}); // Black 6 to 11 takes White 3
    move = noviceChoice();
    ASSERT_TRUE(move.moved);
    EXPECT_EQ(move.from, 6);
    EXPECT_EQ(move.to, 11);
}

TEST(Novice, ReversingTheLastMoveCostsNine) {
    setPosition(StartPosition);
    std::int32_t plain = -32767;
    int from = -1, to = -1;
    tryNoviceMove(NoPreviousMove, 11, 6, plain, from, to);
    std::int32_t reversed = -32767;
    tryNoviceMove({Novice, 6, 11, 2, 0}, 11, 6, reversed, from, to);
    EXPECT_EQ(plain - reversed, 9);
}

TEST(Novice, AnEqualScoreKeepsTheEarlierMove) {
    setPosition(StartPosition);
    std::int32_t score = -32767;
    int from = -1, to = -1;
    tryNoviceMove(NoPreviousMove, 11, 6, score, from, to);
    ASSERT_EQ(from, 11);
    from = to = -5;
    tryNoviceMove(NoPreviousMove, 11, 6, score, from, to);
    EXPECT_EQ(from, -5);
    tryNoviceMove(NoPreviousMove, 11, 3, score, from, to); // 3 holds a stone: not tried
    tryNoviceMove(NoPreviousMove, 11, -1, score, from, to);
    EXPECT_EQ(from, -5);
}

TEST(Novice, WithoutAMoveNothingIsChosen) {
    place({0}, {9, 13, 14});
    const ComputerMove move = noviceChoice();
    EXPECT_FALSE(move.moved);
    EXPECT_EQ(move.from, -1);
    EXPECT_EQ(move.to, -1);
}

TEST(Novice, TheBoardIsLeftAsFound) {
    for (const char* position : {"w..b.....w.b.wwbbbwbw", "b...bwb.w...bwb.wwbw.", "wbw....bwb......bbw.w"}) {
        setPosition(position);
        const ComputerMove move = noviceChoice();
        ASSERT_TRUE(move.moved);
        EXPECT_EQ(analysisBoard[move.from].state, Black);
        EXPECT_EQ(analysisBoard[move.to].state, Empty);
        EXPECT_TRUE(areLinked(move.from, move.to));
        EXPECT_EQ(analysisText(), position);
        EXPECT_TRUE(analysisSetsInStep());
    }
}

} // namespace
