// The analysis panel's text: what a player reads for a known game, the review of an earlier
// position, a tournament game, and the way to a table when there is none.
#include "explorer/panel.h"
#include "game/board_text.h"

#include "small_table.h"

#include <gtest/gtest.h>

namespace {

// Three white stones (14, 16, 18) against four black ones (0, 3, 11, 20): a class the small solve
// holds, so the panel has values to show.
Position known() {
    Position p{};
    boardFromText("b..b.......b..w.w.w.b", p.states);
    p.sideToMove = White;
    return p;
}

// The known position, then White's 14-9 (which loses sooner) and Black's best answer.
void playKnownGame(AnalysisPanel& panel, bool tournament) {
    // This line only produces the positions. The panel is handed boards, never moves, so it must
    // work out each ply from two successive positions; that is why follow comes after every move,
    // the start included.
    GameLine line(known());
    panel.follow(line.positions().back(), tournament);
    ASSERT_TRUE(line.play(14, 9));
    panel.follow(line.positions().back(), tournament);
    // Moves come best first, so the front one is Black's quickest win.
    const PositionAnalysis reply = analysePosition(smallTable(), line.positions().back());
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_FALSE(reply.moves.empty());
    ASSERT_TRUE(line.play(reply.moves.front().from, reply.moves.front().to));
    panel.follow(line.positions().back(), tournament);
}

TEST(AnalysisPanel, AKnownGameAndItsReview) {
    AnalysisPanel panel(smallTable(), {"build/quintarole.table"}, "");
    playKnownGame(panel, false);
    const std::string live = panel.text();
    // Plies count from the position before the move: 14-9 loses in 34, Black's reply wins in 33,
    // and White now stands at 32. White's best was 40, yet 14-9 is no mistake, since the game was
    // lost either way.
    EXPECT_EQ(live, "Analysis: Now, White to move\n"
                    "Black wins in 32 plies\n"
                    "Moves:\n"
                    "  18-1   loses in 32\n"
                    "  9-14   loses in 30\n"
                    "  18-10  loses in 30\n"
                    "  9-5    loses in 26\n"
                    "  16-11  loses in 24\n"
                    "  9-13   loses in 22\n"
                    "  16-17  loses in 22\n"
                    "  18-14  loses in 22\n"
                    "Game:\n"
                    "  1. White 14-9  loses in 34: from a lost position\n"
                    "  2. Black 11-6  wins in 33: keeps the win, quickest\n"
                    "First mistakes: White none, Black none.\n");
    // Review: the position before ply 1, with its moves; the live line stays as it was.
    panel.choosePly(1);
    const std::string first = panel.text();
    EXPECT_NE(
        first.find(
            "Analysis: Before ply 1, White to move\nBlack wins in 40 plies\nMoves:\n  18-10  loses in 40\n"),
        std::string::npos)
        << first;
    EXPECT_NE(first.find("> 1. White 14-9"), std::string::npos) << first;
    panel.stepChoice(1);
    EXPECT_EQ(panel.chosenPly(), 2);
    // Stepping past the last of the two plies returns to the live position, which chosenPly gives
    // as -1.
    panel.stepChoice(5);
    EXPECT_EQ(panel.chosenPly(), -1);
    EXPECT_EQ(panel.text(), live);
}

TEST(AnalysisPanel, ATournamentGameShowsNoValuesUntilItEnds) {
    AnalysisPanel panel(smallTable(), {"build/quintarole.table"}, "");
    playKnownGame(panel, true);
    const std::string running = panel.text();
    EXPECT_NE(running.find("A tournament game is running: no values"), std::string::npos) << running;
    // The search covers the whole text, so the notice and headings shown during a tournament must
    // avoid these words too, even inside longer ones.
    for (const char* value : {"wins", "loses", "draw", "mistake"}) {
        EXPECT_EQ(running.find(value), std::string::npos) << value << " in\n" << running;
    }
    EXPECT_NE(running.find("1. White 14-9"), std::string::npos) << running;
    // The game's end: the same line, now with its review.
    Position last = panel.content().shown;
    // The position is unchanged and only the flag drops, so no ply is added and the two already
    // followed get their verdicts.
    panel.follow(last, false);
    EXPECT_NE(panel.text().find("2. Black 11-6  wins in 33: keeps the win, quickest"), std::string::npos)
        << panel.text();
}

TEST(AnalysisPanel, WithoutATableItSaysHowToMakeOne) {
    // Never given values or a file, so analysis finds no table.
    SolvedTable none;
    AnalysisPanel panel(none, {"/somewhere/quintarole.table", "build/quintarole.table"},
                        "cannot open the table /somewhere/quintarole.table: No such file or directory");
    panel.follow(known(), false);
    const std::string text = panel.text();
    for (const char* needed :
         {"./run solve", "QUINTAROLE_TABLE", "/somewhere/quintarole.table", "build/quintarole.table"}) {
        EXPECT_NE(text.find(needed), std::string::npos) << needed << " in\n" << text;
    }
    // The position was followed, but without values even the heading of the move list must be
    // absent.
    EXPECT_EQ(text.find("Moves:"), std::string::npos) << text;
}

} // namespace
