// The program by keyboard alone: the keyboard stylus on the board, the menu bar by F10, the menu
// bar's own keys and the dialogs, from New Game to game over, with no pen event at all.
#include "support/game_harness.h"

#include "platform/wm/keyboard.h"

#include <deque>
#include <map>

namespace {

using namespace harness;

std::vector<POINT> boardPoints() {
    std::vector<POINT> points;
    for (const BoardPoint& p : board) {
        points.push_back({p.x, p.y});
    }
    return points;
}

constexpr UINT Arrows[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};

// The fewest arrow keys that take the stylus from one point to another; empty when none do.
std::vector<UINT> arrowsFrom(int from, int to) {
    const std::vector<POINT> points = boardPoints();
    std::map<int, std::pair<int, UINT>> cameFrom{{from, {-1, 0}}};
    std::deque<int> open{from};
    while (!open.empty() && !cameFrom.contains(to)) {
        const int at = open.front();
        open.pop_front();
        for (UINT key : Arrows) {
            const int next = platform::keyboardStylusStep(points.data(), PointCount, at, key);
            if (!cameFrom.contains(next)) {
                cameFrom[next] = {at, key};
                open.push_back(next);
            }
        }
    }
    std::vector<UINT> keys;
    for (int at = to; cameFrom.contains(to) && at != from; at = cameFrom[at].first) {
        keys.insert(keys.begin(), cameFrom[at].second);
    }
    return keys;
}

// The board point where the stylus is shown; -1 while it is hidden.
int stylusPoint() {
    POINT at{};
    if (!platform::keyboardStylusAt(at)) {
        return -1;
    }
    for (int p = 0; p < PointCount; ++p) {
        if (board[p].x == at.x && board[p].y + platform::NavigationBarHeight == at.y) {
            return p;
        }
    }
    return -1;
}

// Plays White's moves with `choose` by keys until the game is over, against the computer: a move
// counts as played once the computer has answered it.
class KeyboardWhite {
  public:
    KeyboardWhite(ScriptedPresenter& screen, std::function<std::pair<int, int>(int)> choose, int maxMoves)
        : screen_(screen), choose_(std::move(choose)), maxMoves_(maxMoves) {}

    Step operator()() {
        if (game.status == GameOverShown || moves_ == maxMoves_) {
            return game.thinking() ? Step::Again : Step::Done;
        }
        if (game.thinking() || game.status != InPlay || game.sideToMove != White ||
            !frameMatchesBoard(screen_)) {
            return Step::Again;
        }
        const int at = stylusPoint();
        if (at < 0) {
            if (!showing_) {
                screen_.pressKey(VK_LEFT); // the first key only shows the stylus
                showing_ = true;
            }
            return Step::Again;
        }
        showing_ = false;
        if (moves_ == movesSent_) {
            countAtMove_ = game.computerMoveCount;
            const auto [from, to] = choose_(moves_);
            for (UINT key : arrowsFrom(at, from)) {
                screen_.pressKey(key);
            }
            screen_.pressKey(VK_RETURN);
            for (UINT key : arrowsFrom(from, to)) {
                screen_.pressKey(key);
            }
            screen_.pressKey(VK_SPACE);
            ++movesSent_;
            return Step::Again;
        }
        // White's turn again once the computer has answered the move sent.
        if (game.computerMoveCount > countAtMove_) {
            ++moves_;
        }
        return Step::Again;
    }
    int moves() const { return moves_; }

  private:
    ScriptedPresenter& screen_;
    std::function<std::pair<int, int>(int)> choose_;
    int maxMoves_;
    int moves_ = 0;
    int movesSent_ = 0;
    int countAtMove_ = 0;
    bool showing_ = false;
};

void playByKeys(ScriptedPresenter& screen, int maxMoves = 200) {
    auto player = std::make_shared<KeyboardWhite>(screen, walkerMove, maxMoves);
    screen.then([player] { return (*player)(); }, 300000, "play White by keys");
}

// Keys pressed one after another in one step.
void keys(ScriptedPresenter& screen, std::initializer_list<UINT> pressed) {
    screen.thenDo([&screen, pressed = std::vector<UINT>(pressed)] {
        for (UINT key : pressed) {
            screen.pressKey(key);
        }
    });
}

void waitForDialog(ScriptedPresenter& screen, const char* name) {
    screen.thenWaitFor([] { return platform::activeModalDialog() != nullptr; }, 10000, name);
}
void waitForNoDialog(ScriptedPresenter& screen) {
    screen.thenWaitFor([] { return platform::activeModalDialog() == nullptr; }, 10000, "dialog closed");
}

} // namespace

TEST(KeyboardStylus, ReachesEveryPointOfTheBoardFromEveryOther) {
    for (int from = 0; from < PointCount; ++from) {
        for (int to = 0; to < PointCount; ++to) {
            EXPECT_TRUE(from == to || !arrowsFrom(from, to).empty()) << from << " to " << to;
        }
    }
}

using ByKeyboard = ProgramTest;

// New Game from the menu by F10, White's moves by the stylus, Undo and Redo by Ctrl+Z and
// Ctrl+Y, the game played out against the computer, and the stylus's mark over the board.
TEST_F(ByKeyboard, AWholeGameAgainstTheComputer) {
    storeOptions(NoviceButton, 0, 0);
    screen.thenWaitFor([&] { return statusShows(screen, u"Please start a new game"); }, 10000, "start");
    keys(screen, {VK_F10, VK_RETURN}); // "New Game" is the first menu's first item
    screen.thenWaitFor([&] { return game.status == InPlay && statusShows(screen, u"White's turn..."); },
                       10000, "new game");
    playByKeys(screen, 1);
    screen.thenWaitFor([] { return !game.thinking() && game.computerMoveCount == 1; }, 30000, "reply");
    screen.thenDo([&] { screen.controlKey('Z'); });
    screen.thenWaitFor([&] { return screen.countSounds("beep:16") == 1; }, 10000, "undo");
    screen.thenDo([&] { screen.controlKey('Y'); });
    screen.thenWaitFor([&] { return screen.countSounds("beep:32") == 1 && game.computerMoveCount == 1; },
                       10000, "redo");
    playByKeys(screen);
    screen.thenWaitFor([&] { return statusShows(screen, u"Game Over and Black Wins."); }, 10000, "game over");
    screen.thenDo([&] {
        EXPECT_EQ(game.winner, Black);
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 1);
        // The mark stands where the last tap was, over the board's own drawing.
        POINT at{};
        ASSERT_TRUE(platform::keyboardStylusAt(at));
        const int corner = (at.y - platform::KeyboardStylusReach) * platform::ScreenWidth + at.x -
                           platform::KeyboardStylusReach;
        EXPECT_EQ(screen.frame()[static_cast<std::size_t>(corner)], 0xFF00FFu);
        saveFrame(screen, "keyboard-game-over");
    });
    runToTheEnd();
    EXPECT_EQ(screen.pointerEvents(), 0);
}

// Options, a tournament game, its T button and question, the scoreboard and Help, all by keys.
TEST_F(ByKeyboard, ATournamentGameAndEveryDialogOfTheMenus) {
    keys(screen, {VK_F10, VK_RIGHT, VK_RETURN}); // Tools, "Options"
    waitForDialog(screen, "options");
    // Novice, then four tab stops on to "Enter Tournament Mode.".
    keys(screen, {VK_SPACE, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_SPACE, VK_RETURN});
    waitForNoDialog(screen);
    keys(screen, {VK_F10, VK_RETURN});
    screen.thenWaitFor([] { return game.status == InPlay && game.tournamentMode == 1; }, 10000, "new game");
    screen.thenDo([] { EXPECT_EQ(game.opponentLevel, Novice); });
    playByKeys(screen, 1);
    screen.thenWaitFor([] { return !game.thinking() && game.computerMoveCount == 1; }, 30000, "reply");
    // Undo is disabled in a tournament: its key does nothing either. Ctrl+T asks the question.
    screen.thenDo([&] {
        screen.controlKey('Z');
        screen.controlKey('T');
    });
    waitForDialog(screen, "the tournament question");
    screen.thenDo([&] {
        EXPECT_EQ(screen.countSounds("beep:16"), 0);
        EXPECT_EQ(game.computerMoveCount, 1);
    });
    keys(screen, {VK_DOWN, VK_RETURN}); // "White gives up."
    screen.thenWaitFor([&] { return statusShows(screen, u"Game Over and Black Wins."); }, 10000, "given up");
    screen.thenDo([] { EXPECT_EQ(scoreCounters()[1], 1); });
    keys(screen, {VK_F10, VK_RIGHT, VK_DOWN, VK_RETURN}); // Tools, "Options" lit, then "Scoreboard"
    waitForDialog(screen, "scoreboard");
    screen.thenDo([&] {
        HWND list = GetDlgItem(platform::activeModalDialog(), OpponentList);
        EXPECT_EQ(GetFocus(), list);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
        screen.pressKey(VK_ESCAPE);
    });
    waitForNoDialog(screen);
    keys(screen, {VK_F10, VK_RIGHT, VK_UP, VK_RETURN}); // Tools, round the top to "Help"
    waitForDialog(screen, "help");
    screen.thenDo([&] {
        WCHAR caption[16] = {};
        GetWindowTextW(platform::activeModalDialog(), caption, 16);
        EXPECT_EQ(std::u16string(caption), u"Help");
        screen.pressKey(VK_RETURN);
    });
    waitForNoDialog(screen);
    // The menu bar's T button by the arrows: left of "Game", round the end.
    keys(screen, {VK_F10, VK_LEFT, VK_ESCAPE});
    runToTheEnd();
    EXPECT_EQ(screen.pointerEvents(), 0);
}
