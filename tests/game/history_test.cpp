// The history ring on its own: positions stored by hand, Undo and Redo without a window.
#include "game/board.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "game/history.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Position = std::array<std::int32_t, PointCount>;

Position livePosition() {
    Position p{};
    for (int i = 0; i < PointCount; ++i) {
        p[i] = board[i].state;
    }
    return p;
}

// A distinct position for each number: the start position with Black stones added on the empty
// points that the number's bits name.
Position numberedPosition(int n) {
    Position p;
    p.fill(Empty);
    for (int point : {3, 11, 15, 16, 17, 19}) {
        p[point] = Black;
    }
    for (int point : {0, 9, 13, 14, 18, 20}) {
        p[point] = White;
    }
    const int emptyPoints[] = {1, 2, 4, 5, 6, 7, 8, 10, 12};
    for (int bit = 0; bit < 9; ++bit) {
        if ((n >> bit) & 1) {
            p[emptyPoints[bit]] = Black;
        }
    }
    return p;
}

void setNumberedPosition(int n) {
    const Position p = numberedPosition(n);
    for (int i = 0; i < PointCount; ++i) {
        board[i].state = p[i];
    }
}

// Stores the start position, then `moves` further positions as the worker does after its moves.
void playStoredMoves(int moves) {
    setStartPosition();
    recordPosition(true);
    game.status = InPlay;
    game.computerMoveCount = 0;
    for (int n = 1; n <= moves; ++n) {
        setNumberedPosition(n);
        ++game.computerMoveCount;
        recordPosition(false);
    }
}

TEST(History, NothingToStepToAtProgramStartOrAfterANewGame) {
    EXPECT_FALSE(undoMove(nullptr));
    EXPECT_FALSE(redoMove(nullptr));
    playStoredMoves(0);
    EXPECT_FALSE(undoMove(nullptr));
    EXPECT_FALSE(redoMove(nullptr));
    EXPECT_EQ(history.undoCount, 0);
    EXPECT_EQ(history.redoCount, 0);
}

TEST(History, ThreeUndosLeadToTheStartAndThreeRedosBack) {
    setStartPosition();
    const Position start = livePosition();
    playStoredMoves(3);
    const Position third = livePosition();
    game.sideToMove = Black;
    game.selectedPoint = 4;
    game.lastComputerFrom = 3;
    game.lastComputerTo = 4;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(undoMove(nullptr)) << i;
    }
    EXPECT_EQ(livePosition(), start);
    EXPECT_EQ(game.sideToMove, White);
    EXPECT_EQ(game.status, InPlay);
    EXPECT_EQ(game.selectedPoint, -1);
    EXPECT_EQ(game.lastComputerFrom, -1);
    EXPECT_EQ(game.lastComputerTo, -1);
    EXPECT_EQ(game.computerMoveCount, 0);
    EXPECT_FALSE(undoMove(nullptr));
    EXPECT_EQ(livePosition(), start);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(redoMove(nullptr)) << i;
    }
    EXPECT_FALSE(redoMove(nullptr));
    EXPECT_EQ(livePosition(), third);
    EXPECT_EQ(game.computerMoveCount, 3);
    EXPECT_EQ(game.status, InPlay);
}

TEST(History, SixtyMovesLeaveFiftyFourUndosAndTheRingWrapsBothWays) {
    playStoredMoves(60);
    EXPECT_EQ(history.undoCount, 54);
    EXPECT_EQ(history.historyIndex, 60 % 55);
    for (int i = 0; i < 54; ++i) {
        ASSERT_TRUE(undoMove(nullptr)) << i;
        // Undo from slot 0 goes on at slot 54: the positions come back from move 59 down to 6.
        EXPECT_EQ(livePosition(), numberedPosition(59 - i)) << i;
    }
    EXPECT_FALSE(undoMove(nullptr));
    EXPECT_EQ(history.redoCount, 54);
    for (int i = 0; i < 54; ++i) {
        ASSERT_TRUE(redoMove(nullptr)) << i;
    }
    EXPECT_FALSE(redoMove(nullptr));
    EXPECT_EQ(livePosition(), numberedPosition(60));
    EXPECT_EQ(history.undoCount + history.redoCount, 54);
}

TEST(History, AComputerMoveAfterUndoDropsTheRedoSteps) {
    playStoredMoves(3);
    ASSERT_TRUE(undoMove(nullptr));
    ASSERT_TRUE(undoMove(nullptr));
    setNumberedPosition(100);
    recordPosition(false);
    EXPECT_EQ(history.redoCount, 0);
    EXPECT_FALSE(redoMove(nullptr));
    EXPECT_EQ(history.undoCount, 2);
}

TEST(History, UndoFromAFinishedGameResumesPlayWithWhiteToMove) {
    playStoredMoves(2);
    game.status = GameOverShown;
    game.winner = Black;
    game.drawAgreed = 1;
    game.sideToMove = Black;
    ASSERT_TRUE(undoMove(nullptr));
    EXPECT_EQ(game.status, InPlay);
    EXPECT_EQ(game.sideToMove, White);
    EXPECT_EQ(game.drawAgreed, 0);
    EXPECT_EQ(game.winner, Black); // kept, but not shown while the game runs
}

struct RedoCase {
    const char* name;
    int whiteStones;
    int blackStones;
    GameStatus status;
    std::int32_t winner;
};

class RedoIntoPosition : public testing::TestWithParam<RedoCase> {};

TEST_P(RedoIntoPosition, EndsTheGameWhenASideHasFewerThanThreeStones) {
    const RedoCase& c = GetParam();
    setStartPosition();
    recordPosition(true);
    game.status = InPlay;
    game.winner = 3;
    for (BoardPoint& point : board) {
        point.state = Empty;
    }
    for (int i = 0; i < c.whiteStones; ++i) {
        board[13 + i].state = White;
    }
    for (int i = 0; i < c.blackStones; ++i) {
        board[i].state = Black;
    }
    recordPosition(false);
    ASSERT_TRUE(undoMove(nullptr));
    ASSERT_TRUE(redoMove(nullptr));
    EXPECT_EQ(game.status, c.status);
    EXPECT_EQ(game.winner, c.winner);
    EXPECT_EQ(game.sideToMove, White);
}

INSTANTIATE_TEST_SUITE_P(Cases, RedoIntoPosition,
                         testing::Values(RedoCase{"BlackBeaten", 6, 2, GameOverPending, White},
                                         RedoCase{"WhiteBeaten", 2, 6, GameOverPending, Black},
                                         RedoCase{"BothShort", 2, 2, GameOverPending, Black},
                                         RedoCase{"GameGoesOn", 3, 3, InPlay, 3}),
                         [](const testing::TestParamInfo<RedoCase>& p) { return std::string(p.param.name); });

TEST(History, RedoAfterAnAgreedDrawReopensTheGame) {
    playStoredMoves(2);
    ASSERT_TRUE(undoMove(nullptr));
    game.drawAgreed = 1;
    game.status = GameOverShown;
    game.winner = Black;
    ASSERT_TRUE(redoMove(nullptr));
    EXPECT_EQ(game.drawAgreed, 0);
    EXPECT_EQ(game.status, InPlay);
    EXPECT_EQ(game.winner, 3);
}

TEST(History, PositionDiffersFromHistoryComparesWithTheCurrentEntry) {
    playStoredMoves(1);
    EXPECT_FALSE(positionDiffersFromHistory());
    board[20].state = board[20].state == Empty ? Black : Empty;
    EXPECT_TRUE(positionDiffersFromHistory());
    ASSERT_TRUE(undoMove(nullptr));
    EXPECT_FALSE(positionDiffersFromHistory());
}

} // namespace
