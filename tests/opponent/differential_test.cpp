// The fast opponent against the plain one in the tests, on positions from random play.
#include "support/analysis_fixture.h"
#include "support/random_positions.h"
#include "support/reference.h"

#include "opponent/novice.h"
#include "opponent/root_moves.h"
#include "opponent/search.h"
#include "opponent/computer_move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Sample {
    reference::Query query;
};

// The same positions with varied previous moves (some of them a Black move taken back), move
// counts and ticks.
std::vector<reference::Query> randomQueries(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<reference::Query> out;
    for (const RandomPosition& position : randomPositions(count, random, 25)) {
        const int* states = position.states;
        const int lastBlack[2] = {position.lastBlackFrom, position.lastBlackTo};
        reference::Query q{};
        for (int p = 0; p < 21; ++p) {
            q.states[p] = states[p];
        }
        const auto blackMoves = referenceMoves(states, Black);
        switch (random() % 4) {
        case 0:
            q.lastFrom = q.lastTo = -1;
            break;
        case 1: { // the previous move is one that a Black move now takes back
            const auto [from, to] = blackMoves[random() % blackMoves.size()];
            q.lastFrom = to;
            q.lastTo = from;
            break;
        }
        default:
            q.lastFrom = lastBlack[0];
            q.lastTo = lastBlack[1];
            break;
        }
        q.count = random() % 10 == 0 ? static_cast<int>(random() % 2) : 2 + static_cast<int>(random() % 20);
        q.tick = static_cast<std::uint32_t>(random());
        out.push_back(q);
    }
    return out;
}

void expectSameChoice(const reference::Query& q, int level, int index) {
    reference::Query query = q;
    query.level = level;
    const reference::Result expected = reference::choose(query);

    loadAnalysisBoard(); // as the program does once
    Position position{};
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = q.states[p];
    }
    position.sideToMove = Black;
    const std::string before = boardToText(position.states);
    const std::uint64_t nodesBefore = searchNodeCount;
    const ComputerMove chosen =
        chooseComputerMove(position, {level, q.lastFrom, q.lastTo, q.count, q.tick});
    const bool moved = chosen.moved;
    const int from = chosen.from;
    const int to = chosen.to;

    SCOPED_TRACE(testing::Message() << "position " << index << " level " << level << " board " << before);
    ASSERT_EQ(analysisText(), before);
    ASSERT_TRUE(analysisSetsInStep());
    ASSERT_EQ(moved, expected.moved);
    ASSERT_EQ(from, expected.from);
    ASSERT_EQ(to, expected.to);
    ASSERT_EQ(searchNodeCount - nodesBefore, expected.nodes);
    if (level >= 2) {
        ASSERT_EQ(lastSearchReport.opening, expected.opening);
        ASSERT_EQ(lastSearchReport.score, expected.score);
        ASSERT_EQ(lastSearchReport.depth, expected.depth);
        ASSERT_EQ(rootMoves.count, expected.rootCount);
        for (int i = 0; i < rootMoves.count; ++i) {
            ASSERT_EQ(rootMoves.moves[i].from, expected.roots[i].from) << "entry " << i;
            ASSERT_EQ(rootMoves.moves[i].to, expected.roots[i].to) << "entry " << i;
            ASSERT_EQ(rootMoves.moves[i].score, expected.roots[i].score) << "entry " << i;
        }
    }
}

struct LevelRun {
    int level;
    int positions;
};

class Differential : public testing::TestWithParam<LevelRun> {};

void expectSameChoices(const LevelRun& run) {
    const auto positions = randomQueries(run.positions, 1000u + static_cast<unsigned>(run.level));
    for (int i = 0; i < run.positions; ++i) {
        expectSameChoice(positions[i], run.level, i);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST_P(Differential, SameMoveScoreAndNodesAsThePlainVersion) {
    expectSameChoices(GetParam());
}

// The same with the search counting bits by tables, as on a processor without the instruction.
class DifferentialWithTables : public testing::TestWithParam<LevelRun> {
  protected:
    void SetUp() override { setSearchCountsWithTables(true); }
    void TearDown() override { setSearchCountsWithTables(false); }
};

TEST_P(DifferentialWithTables, SameMoveScoreAndNodesAsThePlainVersion) {
    expectSameChoices(GetParam());
}

// Novice with Black down to three stones or fewer against four or more, where the liberty score
// takes its other form: random play seldom gets there, so Black's stones beyond three are taken
// off positions of play at random.
TEST(NoviceDifferential, BlackDownToThreeStones) {
    std::mt19937 random(3);
    int compared = 0;
    for (reference::Query q : randomQueries(300, 3)) {
        std::vector<int> black;
        for (int p = 0; p < PointCount; ++p) {
            if (q.states[p] == Black) {
                black.push_back(p);
            }
        }
        std::shuffle(black.begin(), black.end(), random);
        const std::size_t keep = 2 + random() % 2;
        for (std::size_t i = keep; i < black.size(); ++i) {
            q.states[black[i]] = Empty;
        }
        if (std::count(q.states, q.states + PointCount, White) >= 4) {
            expectSameChoice(q, Novice, compared++);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    EXPECT_GE(compared, 200);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, Differential,
                         testing::Values(LevelRun{1, 400}, LevelRun{2, 300}, LevelRun{3, 300},
                                         LevelRun{4, 300}, LevelRun{5, 300}, LevelRun{6, 60}, LevelRun{7, 12},
                                         LevelRun{8, 4}),
                         [](const testing::TestParamInfo<LevelRun>& run) {
                             return "Level" + std::to_string(run.param.level);
                         });

INSTANTIATE_TEST_SUITE_P(SomeLevels, DifferentialWithTables,
                         testing::Values(LevelRun{2, 100}, LevelRun{4, 100}, LevelRun{5, 100},
                                         LevelRun{6, 20}, LevelRun{8, 2}),
                         [](const testing::TestParamInfo<LevelRun>& run) {
                             return "Level" + std::to_string(run.param.level);
                         });

} // namespace
