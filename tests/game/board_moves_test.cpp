// The board graph, the start position and the move rules, driven through handleTap as taps.
#include "game/board.h"
#include "game/board_text.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "game/moves.h"
#include "platform/headless/headless_presenter.h"
#include "platform/system/resource.h"
#include "platform/wm/window.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

void setPosition(const std::string& points, int sideToMove) {
    std::int32_t states[PointCount];
    ASSERT_TRUE(boardFromText(points, states)) << points;
    for (int p = 0; p < PointCount; ++p) {
        board[p].state = states[p];
    }
    game.sideToMove = sideToMove;
    game.selectedPoint = -1;
    game.status = InPlay;
    game.winner = 3;
    game.computerPlays = 0;
}

std::string position() {
    return liveBoardText();
}

void tapPoint(int p) {
    handleTap(nullptr, board[p].x, board[p].y);
}

void move(int from, int to) {
    tapPoint(from);
    tapPoint(to);
}

} // namespace

TEST(Board, LinksAreSymmetricWithTheRightDegrees) {
    std::set<std::pair<int, int>> lines;
    for (int p = 0; p < PointCount; ++p) {
        int degree = 0;
        for (int k = 0; k < LinkSlots; ++k) {
            const int q = board[p].links[k];
            if (q < 0) {
                // The empty slot is slot 1 on the spoke ends and slot 3 on the other ring points.
                EXPECT_EQ(k, p <= 3 ? 1 : 3) << "point " << p;
                continue;
            }
            ++degree;
            int back = 0;
            for (int j : board[q].links) {
                back += j == p;
            }
            EXPECT_EQ(back, 1) << p << "-" << q;
            lines.insert({std::min(p, q), std::max(p, q)});
        }
        EXPECT_EQ(degree, (p >= 4 && p <= 12) ? 4 : 3) << "point " << p;
    }
    EXPECT_EQ(lines.size(), 36u);
}

TEST(Board, BeforeTheFirstGameAllIsEmpty) {
    EXPECT_EQ(game.sideToMove, 3);
    EXPECT_EQ(game.selectedPoint, -1);
    for (const BoardPoint& point : board) {
        EXPECT_EQ(point.state, Empty);
        EXPECT_EQ(point.reached, 0);
    }
}

TEST(Board, StartPositionKeepsMarksAndMirrorsTheColours) {
    board[4].reached = 1;
    setStartPosition();
    EXPECT_EQ(position(), "w..b.....w.b.wwbbbwbw");
    EXPECT_EQ(game.sideToMove, White);
    EXPECT_EQ(board[4].reached, 1);
    const int mirror[PointCount] = {3, 1, 2, 0, 4, 6, 5, 7, 8, 11, 10, 9, 12, 15, 16, 13, 14, 18, 17, 20, 19};
    for (int p = 0; p < PointCount; ++p) {
        const std::int32_t state = board[p].state;
        EXPECT_EQ(board[mirror[p]].state, state == Empty ? Empty : opponentOf(state)) << p;
    }
}

TEST(Taps, DistanceBelowThirtySelectsAndTiesGoToTheLowerPoint) {
    setPosition("....w................", White); // White on the centre
    handleTap(nullptr, 135, 135);                // 30 from point 4: nothing
    EXPECT_EQ(game.selectedPoint, -1);
    handleTap(nullptr, 135, 134); // 29 from point 4, farther from all others
    EXPECT_EQ(game.selectedPoint, 4);

    setPosition(".....w...w...........", White); // White on 5 and 9
    EXPECT_EQ(findTappedPoint(120, 70), 5);      // 15 from both
}

TEST(Taps, SelectionRules) {
    setStartPosition();
    game.selectedPoint = -1;
    game.status = InPlay;
    game.computerPlays = 0;
    tapPoint(9);
    EXPECT_EQ(game.selectedPoint, 9);
    tapPoint(4); // Empty, not linked to 9
    EXPECT_EQ(game.selectedPoint, 9);
    tapPoint(11); // an opponent stone
    EXPECT_EQ(game.selectedPoint, 9);
    tapPoint(9); // the same stone again
    EXPECT_EQ(game.selectedPoint, 9);
    tapPoint(0); // another own stone
    EXPECT_EQ(game.selectedPoint, 0);
    tapPoint(9);
    tapPoint(5); // a linked Empty point: the move
    EXPECT_EQ(game.selectedPoint, -1);
    EXPECT_EQ(board[5].state, White);
    EXPECT_EQ(board[9].state, Empty);
    EXPECT_EQ(game.sideToMove, Black);
}

// Whether `after` follows from `before` by one move of `mover`: one of its stones slid along a line
// to an empty point, and only the other side's stones came off.
bool isOneMove(const std::string& before, const std::string& after, int mover) {
    const char own = mover == White ? 'w' : 'b';
    const char other = mover == White ? 'b' : 'w';
    int from = -1;
    int to = -1;
    for (int p = 0; p < PointCount; ++p) {
        if (before[p] == after[p]) {
            continue;
        }
        if (before[p] == own && after[p] == '.' && from < 0) {
            from = p;
        } else if (before[p] == '.' && after[p] == own && to < 0) {
            to = p;
        } else if (before[p] != other || after[p] != '.') {
            return false;
        }
    }
    if (from < 0 || to < 0) {
        return false;
    }
    for (int link : board[from].links) {
        if (link == to) {
            return true;
        }
    }
    return false;
}

TEST(Taps, TapsAnywhereAreLegalOrIgnored) {
    setStartPosition();
    game.status = InPlay;
    game.computerPlays = 0;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-70000, 70000);
    int moves = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string before = position();
        const int mover = game.sideToMove;
        const int x = i % 3 == 0 ? coordinate(random) : coordinate(random) % 260;
        const int y = i % 3 == 0 ? coordinate(random) : coordinate(random) % 340;
        handleTap(nullptr, x, y);
        ASSERT_GE(game.selectedPoint, -1);
        ASSERT_LT(game.selectedPoint, PointCount);
        const std::string after = position();
        if (after == before) {
            ASSERT_EQ(game.sideToMove, mover) << x << "," << y;
        } else {
            ASSERT_TRUE(isOneMove(before, after, mover))
                << before << " -> " << after << " at " << x << "," << y;
            ASSERT_EQ(game.selectedPoint, -1);
            ++moves;
        }
        if (game.status != InPlay) {
            setStartPosition();
            game.status = InPlay;
        }
    }
    EXPECT_GT(moves, 0); // the taps reached the board often enough to move

    // Taps at the far ends of the coordinates designate nothing: no selection, no move.
    const std::string before = position();
    const int selection = game.selectedPoint;
    const int mover = game.sideToMove;
    for (const auto& [x, y] :
         {std::pair{0x7FFFFFFF, -0x7FFFFFFF - 1}, std::pair{-0x7FFFFFFF - 1, 0x7FFFFFFF}}) {
        handleTap(nullptr, x, y);
        EXPECT_EQ(position(), before);
        EXPECT_EQ(game.selectedPoint, selection);
        EXPECT_EQ(game.sideToMove, mover);
    }
}

TEST(Captures, TwoSeparateGroupsComeOffInOneMove) {
    // Black 13 and 14 are not linked; both lose their last liberty, 9, when White steps 5-9.
    setPosition("w..b.w.....b.bb.b.w.w", White);
    const MoveOutcome outcome = playMove(5, 9);
    EXPECT_EQ(outcome.capturedCount, 2);
    EXPECT_EQ(outcome.captured, (1u << 13) | (1u << 14));
    EXPECT_FALSE(outcome.gameOver);
    EXPECT_EQ(position(), "w..b.....w.b....b.w.w");
    EXPECT_EQ(game.sideToMove, Black);
}

TEST(Captures, EveryMoveMakesOneSoundAndTakingStonesOffTheRemovedOne) {
    platform::headless::HeadlessPresenter screen;
    platform::setPresenter(&screen);
    appInstance = platform::moduleInstance();
    HRSRC removed = FindResourceW(appInstance, u"IDR_REMOVED", u"WAVE");
    ASSERT_NE(removed, nullptr);
    setPosition("w..b.w.....b.bb.b.w.w", White);
    move(5, 9);  // two separate groups at once
    move(3, 15); // nothing taken
    const auto sounds = screen.sounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].kind, platform::headless::PlayedSound::Kind::Wave);
    EXPECT_EQ(sounds[0].bytes.size(), SizeofResource(appInstance, removed));
    EXPECT_EQ(sounds[1].kind, platform::headless::PlayedSound::Kind::Beep);
    EXPECT_EQ(sounds[1].beepKind, MB_OK);
    platform::setPresenter(nullptr);
}

TEST(Captures, AStoneWithoutLibertySurvivesThroughAFriend) {
    // Black 13 has no Empty neighbour after 5-9, but is joined to 20, which has two.
    setPosition("w..b.w.......b....w.b", White);
    const MoveOutcome outcome = playMove(5, 9);
    EXPECT_EQ(outcome.capturedCount, 0);
    EXPECT_EQ(board[13].state, Black);
}

TEST(Captures, OnlyTheSideNowToMoveIsTested) {
    // White 13 already touches no Empty point; White's own move elsewhere leaves it, and Black's
    // next move takes it off.
    setPosition("bw.b.....bw..w...ww.b", White);
    EXPECT_EQ(playMove(17, 16).capturedCount, 0);
    EXPECT_EQ(board[13].state, White);
    const MoveOutcome outcome = playMove(3, 11);
    EXPECT_EQ(outcome.captured, 1u << 13);
    EXPECT_EQ(board[13].state, Empty);
}

TEST(GameEnd, TwoStonesLeftEndTheGameWithoutWakingTheComputer) {
    setPosition("w..b.w.....b.bb...w.w", White);
    game.computerPlays = 1;
    move(5, 9);
    EXPECT_EQ(game.status, GameOverPending);
    EXPECT_EQ(game.winner, White);
    EXPECT_FALSE(game.thinking());
    EXPECT_EQ(game.sideToMove, Black);
}

TEST(GameEnd, WhiteLosesFirstWhenBothFallBelowThree) {
    // The test order decides: White's count is looked at first.
    setPosition("ww..........b.......b", Black);
    const MoveOutcome outcome = playMove(20, 2);
    EXPECT_TRUE(outcome.gameOver);
    EXPECT_EQ(game.winner, Black);
}

TEST(Moves, ReachedMarksExactlyTheStonesOfTheSideToMove) {
    std::mt19937 random(11);
    for (int gameNumber = 0; gameNumber < 200; ++gameNumber) {
        setStartPosition();
        game.status = InPlay;
        for (int ply = 0; ply < 200 && game.status == InPlay; ++ply) {
            std::vector<std::pair<int, int>> moves;
            for (int p = 0; p < PointCount; ++p) {
                if (board[p].state != game.sideToMove) {
                    continue;
                }
                for (int q : board[p].links) {
                    if (q >= 0 && board[q].state == Empty) {
                        moves.emplace_back(p, q);
                    }
                }
            }
            if (moves.empty()) {
                break;
            }
            const auto [from, to] = moves[random() % moves.size()];
            playMove(from, to);
            for (int p = 0; p < PointCount; ++p) {
                ASSERT_EQ(board[p].reached != 0, board[p].state == game.sideToMove) << "point " << p;
                ASSERT_NE(board[p].state, Doomed);
            }
        }
    }
}

