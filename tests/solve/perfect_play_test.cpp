// The perfect player over the solved small classes: from a win it wins in exactly the stored
// plies against the perfect defence, and from a draw it never lets the draw go.
#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/retrograde.h"
#include "solve/table_file.h"

#include <gtest/gtest.h>

#include <random>

namespace {} // namespace

TEST(PerfectPlayer, WinsInTheStoredPliesAndKeepsEveryDraw) {
    SolvedValues solved;
    solveThrough(solved, 1, 4);
    const TableView view = solved.view();
    const PositionIndex& x = positionIndex();
    std::mt19937_64 random(23);
    int games[2] = {0, 0}; // decided, drawn
    while (games[0] < 300 || games[1] < 100) {
        const int c = random() % 2 == 0 ? classOf(3, 4) : classOf(4, 3);
        const std::uint64_t slot = random() % x.classSize[c];
        const PositionValue start = view.at(c, slot);
        PointSet mover;
        PointSet other;
        if (slotKind(c, slot, mover, other) != SlotKind::Position) {
            continue;
        }
        Position position = positionFromSets(mover, other, White);
        const bool drawn = !isDecided(start);
        const int limit = drawn ? 60 : pliesOf(start);
        int plies = 0;
        bool over = false;
        std::int32_t winner = NoSide;
        for (; plies < limit + 1 && !over; ++plies) {
            ProbeResult probe;
            std::string error;
            ASSERT_TRUE(probePosition(view, position, probe, error)) << error;
            ASSERT_EQ(probe.value, plies == 0 ? start : probe.value);
            const int choice = perfectChoice(view, position, probe, random());
            ASSERT_GE(choice, 0);
            const MoveValue& m = probe.moves[choice];
            // The chosen move keeps the value: a win hands on a loss one ply shorter, and so on.
            if (drawn) {
                ASSERT_FALSE(isDecided(m.value)) << positionText(mover, other, White);
            } else {
                ASSERT_EQ(pliesOf(m.value), pliesOf(probe.value) - 1);
                ASSERT_NE(isWin(m.value), isWin(probe.value));
            }
            const MoveOutcome outcome = playMoveOn(position, m.from, m.to);
            over = outcome.gameOver;
            winner = outcome.winner;
        }
        if (drawn) {
            EXPECT_FALSE(over);
        } else {
            EXPECT_TRUE(over);
            EXPECT_EQ(plies, pliesOf(start))
                << positionText(mover, other, White) << " w: " << valueText(start);
            EXPECT_EQ(winner, isWin(start) ? White : Black);
        }
        ++games[drawn ? 1 : 0];
    }
}
