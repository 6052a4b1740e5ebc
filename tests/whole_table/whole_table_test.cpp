// The whole table, where it is made (./run solve runs these with QUINTAROLE_TABLE set; without it
// they are skipped): the file against a solve in memory on a sample of every class, and the
// perfect player converting won positions of every class in exactly their stored plies.
#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/retrograde.h"
#include "solve/table_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

namespace {

const TableFile* wholeTable() {
    static TableFile file;
    static const bool opened = [] {
        const char* path = std::getenv("QUINTAROLE_TABLE");
        std::string error;
        if (path == nullptr) {
            return false;
        }
        EXPECT_TRUE(file.open(path, error)) << error;
        EXPECT_EQ(file.mostStones(), MaxStones);
        return file.mostStones() == MaxStones;
    }();
    return opened ? &file : nullptr;
}

int threads() {
    return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

// A position of class `c` the table answers (it can arise), White to move.
Position randomPosition(int c, std::mt19937_64& random) {
    for (;;) {
        PointSet mover;
        PointSet other;
        if (slotKind(c, random() % positionIndex().classSize[c], mover, other) == SlotKind::Position) {
            return positionFromSets(mover, other, White);
        }
    }
}

} // namespace

TEST(WholeTable, EveryClassAgreesWithASolveInMemory) {
    const TableFile* file = wholeTable();
    if (file == nullptr) {
        GTEST_SKIP() << "QUINTAROLE_TABLE names no table (./run solve makes one)";
    }
    SolvedValues solved;
    solveStones(solved, MaxStones, threads());
    const TableView view = solved.view();
    std::mt19937_64 random(26);
    for (int c = 0; c < ClassCount; ++c) {
        int decided = 0;
        for (int round = 0; round < 2000; ++round) {
            const Position position = randomPosition(c, random);
            ProbeResult fromFile;
            ProbeResult fromMemory;
            std::string error;
            ASSERT_TRUE(probePosition(*file, position, fromFile, error)) << error;
            ASSERT_TRUE(probePosition(view, position, fromMemory, error)) << error;
            ASSERT_EQ(fromFile.value, fromMemory.value) << "class " << moverStonesOf(c) << "-" << otherStonesOf(c);
            ASSERT_EQ(fromFile.moveCount, fromMemory.moveCount);
            for (int k = 0; k < fromFile.moveCount; ++k) {
                ASSERT_EQ(fromFile.moves[k].value, fromMemory.moves[k].value);
            }
            decided += isDecided(fromFile.value);
        }
        EXPECT_GT(decided, 0) << "class " << moverStonesOf(c) << "-" << otherStonesOf(c);
    }
}

TEST(WholeTable, ThePerfectPlayerWinsEveryWonPositionInItsStoredPlies) {
    const TableFile* file = wholeTable();
    if (file == nullptr) {
        GTEST_SKIP() << "QUINTAROLE_TABLE names no table (./run solve makes one)";
    }
    std::mt19937_64 random(7);
    for (int c = 0; c < ClassCount; ++c) {
        for (int won = 0; won < 20;) {
            Position position = randomPosition(c, random);
            ProbeResult probe;
            std::string error;
            ASSERT_TRUE(probePosition(*file, position, probe, error)) << error;
            if (!isWin(probe.value)) {
                continue;
            }
            ++won;
            const int plies = pliesOf(probe.value);
            const std::int32_t winner = position.sideToMove;
            MoveOutcome outcome{};
            for (int ply = 0; ply < plies; ++ply) {
                ASSERT_TRUE(probePosition(*file, position, probe, error)) << error;
                ASSERT_EQ(pliesOf(probe.value), plies - ply);
                const int choice = perfectChoice(*file, position, probe, random());
                ASSERT_GE(choice, 0);
                outcome = playMoveOn(position, probe.moves[choice].from, probe.moves[choice].to);
                ASSERT_EQ(outcome.gameOver, ply == plies - 1);
            }
            EXPECT_EQ(outcome.winner, winner);
        }
    }
}
