// Tournament games ended by the tournament question, from New Game and from the T button,
// counted in the owner's scoreboard record.
#include "support/game_harness.h"

namespace {

using namespace harness;

// Starts a tournament game against Novice and lets White make one move and the computer answer.
void startTournamentGameWithOneComputerMove(ScriptedPresenter& screen) {
    screen.thenDo([] { command(CommandNewGame); });
    screen.thenWaitFor([] { return game.status == InPlay && !game.thinking(); });
    screen.thenDo([&screen] {
        EXPECT_EQ(game.tournamentMode, 1);
        screen.tapPoint(9);
        screen.tapPoint(5);
    });
    screen.thenWaitFor([] { return !game.thinking() && game.computerMoveCount == 1; }, 30000,
                       "computer's move");
}

// Answers the tournament question: checks the button by a tap, then confirms with OK.
void answer(ScriptedPresenter& screen, int button) {
    screen.thenWaitFor([&screen, button] { return tapDialogItem(screen, button); }, 10000, "the question");
    screen.thenWaitFor([button] {
        HWND dialog = platform::activeModalDialog();
        return dialog != nullptr && IsDlgButtonChecked(dialog, button) == BST_CHECKED;
    });
    screen.thenDo([] { PostMessageW(platform::activeModalDialog(), WM_COMMAND, IDOK, 0); });
    screen.thenWaitFor([] { return platform::activeModalDialog() == nullptr; });
}

struct EndingCase {
    const char* name;
    int button;
    int counter; // offset from Novice's slot: 2 draw, 1 loss
    const char16_t* gameOverText;
};

class TournamentEnding : public ProgramTestWithParam<EndingCase> {};

// New Game in a running tournament game asks first; the answer is counted and a new game starts
// without the game-over sound or text.
TEST_P(TournamentEnding, FromNewGameIsCountedAndStartsAFreshGame) {
    const EndingCase& c = GetParam();
    storeOptions(NoviceButton, 1, 0);
    startTournamentGameWithOneComputerMove(screen);
    screen.thenDo([] { command(CommandNewGame); });
    answer(screen, c.button);
    screen.thenWaitFor([&] { return game.status == InPlay && statusShows(screen, u"White's turn..."); });
    screen.thenDo([&] {
        const std::vector<int> counters = scoreCounters();
        ASSERT_EQ(counters.size(), 15u);
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(counters[i], i == c.counter ? 1 : 0) << i;
        }
        EXPECT_EQ(game.computerMoveCount, 0);
        EXPECT_EQ(game.drawAgreed, 0);
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 0);
    });
    screen.thenDo([&] { screen.controlKey('Q'); });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(screen.scriptFinished());
}

// The T button ends the game with the game-over text and sound and counts it.
TEST_P(TournamentEnding, FromTheTButtonShowsTheResultAndCountsIt) {
    const EndingCase& c = GetParam();
    storeOptions(NoviceButton, 1, 0);
    startTournamentGameWithOneComputerMove(screen);
    screen.thenDo([&] { tapMenuBarButton(screen, CommandQuitGame); });
    answer(screen, c.button);
    screen.thenWaitFor([&] { return statusShows(screen, c.gameOverText); }, 10000, "game over text");
    screen.thenDo([&] {
        EXPECT_EQ(game.status, GameOverShown);
        EXPECT_EQ(screen.countSounds("IDR_GAMEOVER"), 1);
        const std::vector<int> counters = scoreCounters();
        ASSERT_EQ(counters.size(), 15u);
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(counters[i], i == c.counter ? 1 : 0) << i;
        }
        // The game is over: the T button and New Game ask nothing more.
        tapMenuBarButton(screen, CommandQuitGame);
        command(CommandNewGame);
    });
    screen.thenWaitFor([] { return game.status == InPlay; });
    screen.thenDo([&] { EXPECT_EQ(scoreCounters()[static_cast<std::size_t>(c.counter)], 1); });
    runToTheEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TournamentEnding,
    testing::Values(EndingCase{"Draw", DrawButton, 2, u"Game Over and Nobody Wins."},
                    EndingCase{"WhiteGivesUp", GiveUpButton, 1, u"Game Over and Black Wins."}),
    [](const testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

using Tournament = ProgramTest;

TEST_F(Tournament, CancelKeepsTheGameExactlyAsItWas) {
    storeOptions(NoviceButton, 1, 0);
    std::vector<std::int32_t> before;
    startTournamentGameWithOneComputerMove(screen);
    screen.thenDo([&] {
        for (const BoardPoint& point : board) {
            before.push_back(point.state);
        }
        command(CommandNewGame);
    });
    screen.thenWaitFor([] { return platform::activeModalDialog() != nullptr; }, 10000, "the question");
    screen.thenDo([] { PostMessageW(platform::activeModalDialog(), WM_COMMAND, IDCANCEL, 0); });
    screen.thenWaitFor([] { return platform::activeModalDialog() == nullptr; });
    screen.thenDo([&] {
        std::vector<std::int32_t> after;
        for (const BoardPoint& point : board) {
            after.push_back(point.state);
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(game.computerMoveCount, 1);
        EXPECT_EQ(game.status, InPlay);
        const std::vector<int> counters = scoreCounters();
        EXPECT_EQ(counters, std::vector<int>(15, 0));
    });
    runToTheEnd();
}

} // namespace
