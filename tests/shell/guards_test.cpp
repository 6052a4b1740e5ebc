// The window procedure's guards while the computer thinks, the wait cursor, the computer's taps,
// the T button, the accelerators and closing the program at any moment.
#include "support/game_harness.h"

#include "game/history.h"

#include <memory>

namespace {

using namespace harness;

void closeProgram(ScriptedPresenter& screen) {
    screen.thenDo([&screen] { screen.controlKey('Q'); });
}

// True while a dialog or a message box runs.
bool somethingOpened() {
    return platform::activeModalDialog() != nullptr;
}

// A turn of the computer's without its worker: a game between two people in which the window
// thread itself raises the flag, as White's move does, so that nothing ends the turn by surprise.
void pretendTheComputerThinks() {
    game.setThinking(true);
    SetTimer(mainWindow(), 666, 700, nullptr);
}

TEST(Guards, EveryCommandButExitAndCloseIsIgnoredWhileTheComputerThinks) {
    TemporaryStore store;
    storeOptions(HumanButton, 1, 0);
    ScriptedPresenter screen;
    GameRecord before;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([&] {
        // A finished first move by White and a history step, so that New Game, Undo, Redo and the
        // T button would all have something to do.
        recordPosition(false);
        game.computerMoveCount = 1;
        pretendTheComputerThinks();
        before.status = game.status;
        before.sideToMove = game.sideToMove;
        for (WORD id : {CommandScoreboard, CommandAbout, CommandNewGame, CommandUndo, CommandRedo,
                        CommandOptions, CommandHelp, CommandQuitGame}) {
            command(id);
        }
        tapMenuBarButton(screen, CommandUndo);
        screen.controlKey('A');
    });
    screen.then([&] {
        static int rounds = 0;
        EXPECT_FALSE(somethingOpened());
        return ++rounds < 20 ? Step::Again : Step::Done;
    });
    screen.thenDo([&] {
        EXPECT_EQ(game.status, before.status);
        EXPECT_EQ(game.computerMoveCount, 1);
        EXPECT_EQ(history.undoCount, 1);
        EXPECT_EQ(screen.countSounds("beep:16") + screen.countSounds("beep:32"), 0);
        EXPECT_TRUE(game.thinking());
        command(CommandExit); // not guarded: the program closes while the computer thinks
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
    EXPECT_EQ(mainWindow(), nullptr);
}

TEST(Guards, CtrlQClosesTheProgramWhileTheComputerThinks) {
    TemporaryStore store;
    storeOptions(HumanButton, 0, 0);
    ScriptedPresenter screen;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([] { pretendTheComputerThinks(); });
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
}

TEST(Guards, TheWaitCursorComesWithTheTimerAndGoesWithTheComputersTap) {
    TemporaryStore store;
    storeOptions(HumanButton, 0, 0);
    ScriptedPresenter screen;
    double turnStarted = 0;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([&] {
        // A timer tick while nobody thinks leaves the cursor alone.
        const std::size_t changes = screen.cursors().size();
        SendMessageW(mainWindow(), WM_TIMER, 666, 0);
        EXPECT_EQ(screen.cursors().size(), changes);
        pretendTheComputerThinks();
        turnStarted = screen.now();
    });
    screen.thenWaitFor([&] { return screen.now() - turnStarted > 1600; });
    screen.thenDo([&] {
        int waits = 0;
        for (const CursorChange& change : screen.cursors()) {
            if (change.shape == platform::CursorShape::Wait && change.at >= turnStarted) {
                EXPECT_GE(change.at - turnStarted, 690) << "the wait cursor came before the first tick";
                ++waits;
            }
        }
        EXPECT_GE(waits, 2); // put back at every tick
        // The computer's tap on its stone stops the timer and brings the saved cursor back.
        SendMessageW(mainWindow(), WM_LBUTTONDOWN, ComputerTapMarker, MAKELPARAM(120, 10));
        EXPECT_EQ(screen.cursors().back().shape, platform::CursorShape::Arrow);
        turnStarted = screen.now();
    });
    screen.thenWaitFor([&] { return screen.now() - turnStarted > 1000; });
    screen.thenDo([&] {
        EXPECT_EQ(screen.cursors().back().shape, platform::CursorShape::Arrow) << "the timer kept running";
        game.setThinking(false);
    });
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
}

// A player's tap in the computer's turn is dropped for good; the computer's two taps show the
// source stone selected for half a second, with the real worker and the real pause.
TEST(Guards, PlayersTapInTheComputersTurnIsDroppedAndTheSourceShowsSelected) {
    TemporaryStore store;
    storeOptions(NoviceButton, 0, 0);
    ScriptedPresenter screen;
    double selectedAt = -1;
    double movedAt = -1;
    int source = -1;
    bool ringSeen = false;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([&] {
        screen.tapPoint(9);
        screen.tapPoint(5);  // White 9 -> 5 hands the turn to Black
        screen.tapPoint(14); // and this tap of the player's falls into the computer's turn
    });
    screen.thenWaitFor([] { return game.sideToMove == Black; }, 10000, "White's move");
    screen.then(
        [&] {
            const int selected = game.selectedPoint;
            if (selectedAt < 0 && selected >= 0 && board[selected].state == Black) {
                selectedAt = screen.now();
                source = selected;
                EXPECT_EQ(game.computerMoveCount, 1); // the move being chosen is already counted
            }
            if (selectedAt >= 0 && game.sideToMove == Black && showsRing(screen, source)) {
                ringSeen = true;
            }
            if (selectedAt >= 0 && game.sideToMove == White) {
                movedAt = screen.now();
                return Step::Done;
            }
            return Step::Again;
        },
        30000, "computer's move");
    screen.thenWaitFor([] { return !game.thinking(); });
    screen.then([&] {
        static int rounds = 0;
        EXPECT_EQ(game.selectedPoint, -1) << "the player's tap was replayed";
        return ++rounds < 20 ? Step::Again : Step::Done;
    });
    screen.thenDo([&] {
        EXPECT_TRUE(ringSeen);
        EXPECT_GE(movedAt - selectedAt, 450);
        EXPECT_EQ(game.computerMoveCount, 1);
        EXPECT_EQ(game.lastComputerFrom, source);
        EXPECT_EQ(board[source].state, Empty);
        EXPECT_EQ(history.undoCount, 1);
        EXPECT_TRUE(frameMatchesBoard(screen));
        EXPECT_TRUE(statusShows(screen, u"White's turn..."));
        // The turn is over: the player's taps count again.
        screen.tapPoint(14);
    });
    screen.thenWaitFor([] { return game.selectedPoint == 14; }, 5000, "tap after the turn");
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
}

TEST(Guards, TheTButtonIsDeafWithoutARunningGameOrAComputerMove) {
    TemporaryStore store;
    storeOptions(NoviceButton, 1, 0);
    ScriptedPresenter screen;
    auto staysShut = [&](const char* when) {
        screen.then([when] {
            static int rounds = 0;
            EXPECT_FALSE(somethingOpened()) << when;
            if (++rounds % 20 != 0) {
                return Step::Again;
            }
            return Step::Done;
        });
    };
    screen.thenDo([&] { tapMenuBarButton(screen, CommandQuitGame); });
    staysShut("before any game");
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay && game.tournamentMode == 1; });
    screen.thenDo([&] { tapMenuBarButton(screen, CommandQuitGame); });
    staysShut("before the computer moved");
    screen.thenDo([&] { EXPECT_EQ(game.status, InPlay); });
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
}

TEST(Accelerators, CtrlAOpensAbout) {
    TemporaryStore store;
    ScriptedPresenter screen;
    bool opened = false;
    screen.thenDo([&] { screen.controlKey('A'); });
    screen.thenWaitFor(
        [&] {
            if (!somethingOpened()) {
                return false;
            }
            opened = true;
            PostMessageW(platform::activeModalDialog(), WM_COMMAND, IDOK, 0);
            return true;
        },
        10000, "About");
    screen.thenWaitFor([] { return !somethingOpened(); }, 10000, "About closed");
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(opened);
}

TEST(Shutdown, BeforeAnyGameClosesTwoNullHandles) {
    TemporaryStore store;
    ScriptedPresenter screen;
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(computerThread, nullptr);
    EXPECT_EQ(computerEvent, nullptr);
}

struct ShutdownCase {
    const char* name;
    DWORD button;
    bool betweenTaps; // close after the computer's first tap, else as soon as it starts thinking
};

class ShutdownDuringTheComputersTurn : public testing::TestWithParam<ShutdownCase> {};

TEST_P(ShutdownDuringTheComputersTurn, EndsPromptlyAndCleanly) {
    const ShutdownCase& c = GetParam();
    TemporaryStore store;
    storeOptions(c.button, 0, 0);
    ScriptedPresenter screen;
    Clock::time_point closedAt;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    // The computer's first reply is an opening reply; its second move is searched.
    auto player = std::make_shared<WhitePlayer>(screen, walkerMove, 2);
    screen.then([player] { return (*player)(); }, 60000, "two White moves");
    screen.thenWaitFor(
        [&] {
            // After White's second move the computer's second turn is the one under way; its move
            // count belongs to the worker until the turn ends, so it is not read here.
            if (!game.thinking()) {
                return false;
            }
            const int selected = game.selectedPoint;
            return !c.betweenTaps || (selected >= 0 && board[selected].state == Black);
        },
        30000, "the computer's turn");
    screen.thenDo([&] {
        closedAt = Clock::now();
        screen.controlKey('Q');
    });
    EXPECT_EQ(runProgram(), 0);
    const double closing = msSince(closedAt);
    RecordProperty("closing_ms", std::to_string(closing));
    EXPECT_LT(closing, 5000);
    EXPECT_EQ(computerThread, nullptr);
    EXPECT_EQ(computerEvent, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Moments, ShutdownDuringTheComputersTurn,
                         testing::Values(ShutdownCase{"DiehardSearch", DiehardButton, false},
                                         ShutdownCase{"BetweenTheTaps", NoviceButton, true}),
                         [](const testing::TestParamInfo<ShutdownCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(SingleInstance, ASecondStartRaisesTheFirstAndCreatesNothing) {
    TemporaryStore store;
    ScriptedPresenter screen;
    screen.thenDo([] {
        HWND first = mainWindow();
        EXPECT_FALSE(createMainWindow(platform::moduleInstance(), SW_SHOW));
        EXPECT_EQ(mainWindow(), first);
        RECT rect = {};
        GetWindowRect(first, &rect);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 26);
        EXPECT_EQ(rect.right, 240);
        EXPECT_EQ(rect.bottom, 320);
    });
    closeProgram(screen);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
}

} // namespace
