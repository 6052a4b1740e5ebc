// The window procedure's guards while the computer thinks, the wait cursor, the computer's taps,
// the T button, the accelerators and closing the program at any moment.
#include "support/game_harness.h"
#include "support/rect.h"

#include "game/history.h"
#include "game/moves.h"
#include "opponent/search.h"

#include <memory>

namespace {

using namespace harness;

// True while a dialog or a message box runs.
bool somethingOpened() {
    return platform::activeModalDialog() != nullptr;
}

// A turn of the computer's without its worker: a game between two people in which the window
// thread itself raises the flag, as White's move does, so that nothing ends the turn by surprise.
void pretendTheComputerThinks() {
    game.setThinking(true);
    SetTimer(mainWindow(), ComputerTimer, 700, nullptr);
}

using Guards = ProgramTest;

TEST_F(Guards, EveryCommandButExitAndCloseIsIgnoredWhileTheComputerThinks) {
    storeOptions(HumanButton, 1, 0);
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
    runToTheEnd(Closing::ByTheScript);
    EXPECT_EQ(mainWindow(), nullptr);
}

TEST_F(Guards, CtrlQClosesTheProgramWhileTheComputerThinks) {
    storeOptions(HumanButton, 0, 0);
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([] { pretendTheComputerThinks(); });
    runToTheEnd();
}

TEST_F(Guards, TheWaitCursorComesWithTheTimerAndGoesWithTheComputersTap) {
    storeOptions(HumanButton, 0, 0);
    double turnStarted = 0;
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([&] {
        // A timer tick while nobody thinks leaves the cursor alone.
        const std::size_t changes = screen.cursors().size();
        SendMessageW(mainWindow(), WM_TIMER, ComputerTimer, 0);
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
    runToTheEnd();
}

// A player's tap in the computer's turn is dropped for good; the computer's two taps show the
// source stone selected for half a second, with the real worker and the real pause.
TEST_F(Guards, PlayersTapInTheComputersTurnIsDroppedAndTheSourceShowsSelected) {
    storeOptions(NoviceButton, 0, 0);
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
    runToTheEnd();
}

TEST_F(Guards, TheTButtonIsDeafWithoutARunningGameOrAComputerMove) {
    storeOptions(NoviceButton, 1, 0);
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
    runToTheEnd();
}

using Accelerators = ProgramTest;

TEST_F(Accelerators, CtrlAOpensAbout) {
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
    closeProgram();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(opened);
}

using Shutdown = ProgramTest;

TEST_F(Shutdown, BeforeAnyGameClosesTwoNullHandles) {
    closeProgram();
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(computerThread, nullptr);
    EXPECT_EQ(computerEvent, nullptr);
}

struct ShutdownCase {
    const char* name;
    DWORD button;
    bool betweenTaps; // close after the computer's first tap, else as soon as it starts thinking
};

class ShutdownDuringTheComputersTurn : public ProgramTestWithParam<ShutdownCase> {};

// Counts the computer's taps that reach the main window once the end of the program has begun.
WNDPROC mainProcedure = nullptr;
int tapsAfterTheStop = 0;

LRESULT countingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN && wParam == ComputerTapMarker && computerStopRequested()) {
        ++tapsAfterTheStop;
    }
    return CallWindowProcW(mainProcedure, window, message, wParam, lParam);
}

TEST_P(ShutdownDuringTheComputersTurn, EndsPromptlyAndCleanly) {
    const ShutdownCase& c = GetParam();
    storeOptions(c.button, 0, 0);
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
        mainProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(mainWindow(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&countingProcedure)));
        closedAt = Clock::now();
        screen.controlKey('Q');
    });
    EXPECT_EQ(runProgram(), 0);
    // How fast is for the close drill to measure; what the close must do holds at any speed: the
    // program ended, its worker ended before it (the end waits for it without a bound), and the
    // worker delivered nothing once the close had begun.
    RecordProperty("closing_ms", std::to_string(msSince(closedAt)));
    RecordProperty("search_stopped", lastSearchReport.stopped ? "yes" : "no");
    EXPECT_EQ(computerThread, nullptr);
    EXPECT_EQ(computerEvent, nullptr);
    EXPECT_EQ(tapsAfterTheStop, 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, ShutdownDuringTheComputersTurn,
                         testing::Values(ShutdownCase{"DiehardSearch", DiehardButton, false},
                                         ShutdownCase{"BetweenTheTaps", NoviceButton, true}),
                         [](const testing::TestParamInfo<ShutdownCase>& p) {
                             return std::string(p.param.name);
                         });

using SingleInstance = ProgramTest;

TEST_F(SingleInstance, ASecondStartRaisesTheFirstAndCreatesNothing) {
    screen.thenDo([] {
        HWND first = mainWindow();
        EXPECT_FALSE(createMainWindow(platform::moduleInstance(), SW_SHOW));
        EXPECT_EQ(mainWindow(), first);
        RECT rect = {};
        GetWindowRect(first, &rect);
        EXPECT_THAT(rect, IsRect(0, 26, 240, 320));
    });
    runToTheEnd();
}

} // namespace
