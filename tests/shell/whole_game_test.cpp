// Whole games through the headless presenter: taps on pixels, the computer's worker on its own
// thread, the status line, the sounds, the history and the tournament's scoreboard.
#include "support/game_harness.h"

#include "game/history.h"
#include "opponent/analysis_board.h"
#include "opponent/novice.h"

#include <algorithm>
#include <memory>

namespace {

using namespace harness;

// Plays White by `choose` from a new game until the game ends; returns the White player.
std::shared_ptr<WhitePlayer> playToTheEnd(ScriptedPresenter& screen,
                                          std::function<std::pair<int, int>(int)> choose,
                                          int maxWhiteMoves = 200) {
    auto player = std::make_shared<WhitePlayer>(screen, std::move(choose), maxWhiteMoves);
    screen.then([player] { return (*player)(); }, 300000, "play White");
    return player;
}

struct LevelCase {
    const char* name;
    DWORD button;
    std::int32_t level;
    DWORD tapPause;
};

class GameAgainstTheComputer : public ProgramTestWithParam<LevelCase> {};

// White walks into defeat at every level; the computer's moves arrive through its worker.
TEST_P(GameAgainstTheComputer, RunsToTheEndWithTextSoundAndHistory) {
    const LevelCase& c = GetParam();
    storeOptions(c.button, 0, 0);
    computerTapPause = c.tapPause;
    std::shared_ptr<WhitePlayer> player;

    screen.thenWaitFor([&] { return statusShows(screen, u"Please start a new game"); }, 10000, "start text");
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([&] { return game.status == InPlay && statusShows(screen, u"White's turn..."); },
                       10000, "new game");
    screen.thenDo([&] {
        EXPECT_EQ(game.opponentLevel, c.level);
        EXPECT_TRUE(frameMatchesBoard(screen));
    });
    player = playToTheEnd(screen, walkerMove);
    screen.thenWaitFor([&] { return statusShows(screen, u"Game Over and Black Wins."); }, 10000,
                       "game over text");
    screen.thenDo([&] {
        EXPECT_EQ(game.winner, Black);
        EXPECT_TRUE(frameMatchesBoard(screen));
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 1);
        EXPECT_GE(game.computerMoveCount, 1);
        // One entry per computer move, and no extra entry for a Black win.
        EXPECT_EQ(history.undoCount, std::min(game.computerMoveCount, 54));
        EXPECT_FALSE(positionDiffersFromHistory());
        // A tap on the finished board does nothing.
        screen.tapPoint(0);
    });
    screen.thenDo([&] { EXPECT_EQ(game.selectedPoint, -1); });
    runToTheEnd();
    EXPECT_GT(player->moves(), 3);
    RecordProperty("longest_computer_turn_ms", std::to_string(player->longestTurnMs()));
}

INSTANTIATE_TEST_SUITE_P(Levels, GameAgainstTheComputer,
                         testing::Values(LevelCase{"Novice", NoviceButton, Novice, 20},
                                         LevelCase{"Amateur", AmateurButton, Amateur, 20},
                                         LevelCase{"Pro", ProButton, Pro, 20},
                                         LevelCase{"Diehard", DiehardButton, Diehard, 500}),
                         [](const testing::TestParamInfo<LevelCase>& p) {
                             return std::string(p.param.name);
                         });

// A position in which White's move 7 -> 12 takes the Black group on 13 and 20 and leaves Black
// one stone: a White win with a single tap pair. Stored as the game's first history entry.
void setUpWhiteWin() {
    for (BoardPoint& point : board) {
        point.state = Empty;
    }
    for (int p : {13, 20, 16}) {
        board[p].state = Black;
    }
    for (int p : {0, 9, 2, 7}) {
        board[p].state = White;
    }
    game.sideToMove = White;
    recordPosition(true);
    InvalidateRect(mainWindow(), nullptr, FALSE);
}

using Redo = ProgramTest;

TEST_F(Redo, IntoAWonPositionRunsTheGameOverStepOnce) {
    storeOptions(NoviceButton, 0, 0);
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([] { setUpWhiteWin(); });
    screen.thenWaitFor([&] { return frameMatchesBoard(screen); });
    screen.thenDo([&] {
        screen.tapPoint(7);
        screen.tapPoint(12);
    });
    screen.thenWaitFor([&] { return statusShows(screen, u"Game Over and White Wins."); }, 10000,
                       "White wins");
    screen.thenDo([&] {
        EXPECT_EQ(screen.countSounds("IDR_REMOVED"), 1);
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 1);
        EXPECT_FALSE(game.thinking());   // the game ended before the computer's turn
        EXPECT_EQ(history.undoCount, 1); // the final position was stored once
        tapMenuBarButton(screen, CommandUndo);
    });
    // One Undo takes back White's winning move alone.
    screen.thenWaitFor([&] { return game.status == InPlay && statusShows(screen, u"White's turn..."); },
                       10000, "undone");
    screen.thenDo([&] {
        EXPECT_EQ(board[7].state, White);
        EXPECT_EQ(board[13].state, Black);
        EXPECT_EQ(screen.countSounds("beep:16"), 1);
        tapMenuBarButton(screen, CommandRedo);
    });
    screen.thenWaitFor([&] { return statusShows(screen, u"Game Over and White Wins."); }, 10000, "redone");
    screen.thenDo([&] {
        EXPECT_EQ(screen.countSounds("beep:32"), 1);
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 2);
        EXPECT_EQ(game.status, GameOverShown);
        EXPECT_EQ(history.undoCount, 1); // the won position was not stored again
        InvalidateRect(mainWindow(), nullptr, FALSE);
        UpdateWindow(mainWindow());
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 2); // later paints repeat nothing
    });
    runToTheEnd();
}

using UndoRedo = ProgramTest;

TEST_F(UndoRedo, ThreeComputerMovesUndoneToTheStartAndRedoneAgain) {
    storeOptions(NoviceButton, 0, 0);
    computerTapPause = 20;
    std::vector<std::int32_t> start;
    std::vector<std::int32_t> afterThird;
    auto snapshot = [] {
        std::vector<std::int32_t> states;
        for (const BoardPoint& point : board) {
            states.push_back(point.state);
        }
        return states;
    };
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([&] {
        start = snapshot();
        // Right after a new game Undo and Redo do nothing and are silent.
        tapMenuBarButton(screen, CommandUndo);
        tapMenuBarButton(screen, CommandRedo);
    });
    auto player = std::make_shared<WhitePlayer>(screen, walkerMove, 3);
    screen.then([player] { return (*player)(); }, 60000, "three moves");
    screen.thenWaitFor([] { return !game.thinking() && game.computerMoveCount == 3; });
    screen.thenDo([&] {
        EXPECT_EQ(screen.countSounds("beep:16") + screen.countSounds("beep:32"), 0);
        afterThird = snapshot();
        for (int i = 0; i < 4; ++i) {
            tapMenuBarButton(screen, CommandUndo);
        }
    });
    screen.thenWaitFor([&] { return snapshot() == start && frameMatchesBoard(screen); }, 10000, "undone");
    screen.thenDo([&] {
        EXPECT_EQ(screen.countSounds("beep:16"), 3); // the fourth Undo was silent
        EXPECT_EQ(game.sideToMove, White);
        EXPECT_EQ(game.computerMoveCount, 0);
        EXPECT_TRUE(statusShows(screen, u"White's turn..."));
        for (int i = 0; i < 3; ++i) {
            tapMenuBarButton(screen, CommandRedo);
        }
    });
    screen.thenWaitFor([&] { return snapshot() == afterThird && frameMatchesBoard(screen); }, 10000,
                       "redone");
    screen.thenDo([&] {
        EXPECT_EQ(screen.countSounds("beep:32"), 3);
        EXPECT_EQ(game.computerMoveCount, 3);
    });
    runToTheEnd();
}

// The Novice chooser's move for the side to move; against itself it never finishes a game.
std::pair<int, int> noviceMove(int) {
    const ComputerMove move = chooseComputerMove(livePosition(), {Novice, -1, -1, 0, 0});
    return {move.from, move.to};
}

TEST_F(UndoRedo, SixtyComputerMovesAllowFiftyFourUndos) {
    storeOptions(NoviceButton, 0, 0);
    computerTapPause = 1;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    auto player = std::make_shared<WhitePlayer>(screen, noviceMove, 60);
    screen.then([player] { return (*player)(); }, 120000, "sixty moves");
    screen.thenWaitFor([] { return !game.thinking(); });
    screen.thenDo([&] {
        ASSERT_EQ(game.status, InPlay) << "Novice against Novice ended the game";
        EXPECT_EQ(game.computerMoveCount, 60);
        EXPECT_EQ(history.undoCount, 54);
        for (int i = 0; i < 55; ++i) {
            tapMenuBarButton(screen, CommandUndo);
        }
    });
    screen.thenWaitFor([] { return history.undoCount == 0 && game.computerMoveCount == 6; }, 10000, "undone");
    screen.thenDo([&] { EXPECT_EQ(screen.countSounds("beep:16"), 54); });
    runToTheEnd();
}

using WhitePlayerHarness = ProgramTest;

// On a busy machine both of the worker's taps can run before the script looks again, so that the
// player never sees Black to move. Here it is asked only while White is to move and the computer
// is idle: that case at every turn.
TEST_F(WhitePlayerHarness, SeesItsMoveLandEvenWhenTheWholeReplyRanBetweenTwoLooks) {
    storeOptions(NoviceButton, 0, 0);
    computerTapPause = 1;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    auto player = std::make_shared<WhitePlayer>(screen, walkerMove, 2);
    screen.then([player] { return game.thinking() || game.sideToMove != White ? Step::Again : (*player)(); },
                60000, "two moves");
    screen.thenDo([player] {
        EXPECT_EQ(player->moves(), 2);
        EXPECT_EQ(game.computerMoveCount, 2);
    });
    runToTheEnd();
}

using GameBetweenTwoPeople = ProgramTest;

TEST_F(GameBetweenTwoPeople, BothSidesMoveByHandUntilTheEnd) {
    storeOptions(HumanButton, 0, 0);
    int plies = 0;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([] {
        EXPECT_EQ(game.computerPlays, 0);
        EXPECT_EQ(computerThread, nullptr);
    });
    // Each move is two taps, checked on the screen after it lands.
    bool tapped = false;
    std::int32_t mover = White;
    screen.then(
        [&] {
            if (game.status == GameOverShown) {
                return Step::Done;
            }
            if (tapped) {
                if (game.sideToMove == mover && game.status == InPlay) {
                    return Step::Again;
                }
                tapped = false;
            }
            if (!frameMatchesBoard(screen)) {
                return Step::Again;
            }
            if (!statusShows(screen, game.sideToMove == White ? u"White's turn..." : u"Black's turn...")) {
                return Step::Again;
            }
            // White walks into defeat; Black's player takes the Novice chooser's advice.
            const auto [from, to] = game.sideToMove == White ? walkerMove(plies / 2) : noviceMove(plies);
            ++plies;
            mover = game.sideToMove;
            screen.tapPoint(from);
            screen.tapPoint(to);
            tapped = true;
            return Step::Again;
        },
        60000, "two people");
    screen.thenWaitFor([&] {
        return statusShows(screen, u"Game Over and Black Wins.") ||
               statusShows(screen, u"Game Over and White Wins.");
    });
    screen.thenDo([&] {
        EXPECT_EQ(computerThread, nullptr);
        EXPECT_EQ(game.computerMoveCount, 0);
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 1);
    });
    runToTheEnd();
    EXPECT_GT(plies, 4);
}

} // namespace
