// The analysis over a small solve (3 and 4 stones a side): a position's moves against the
// solver's own move form, a game's verdicts and first mistakes, the live line's following, and a
// damaged value refused.
#include "explorer/analysis.h"
#include "game/board_text.h"
#include "solve/perfect_play.h"
#include "solve/table_file.h"

#include "small_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

Position fromText(const char* text, std::int32_t side) {
    Position p{};
    EXPECT_TRUE(boardFromText(text, p.states)) << text;
    p.sideToMove = side;
    return p;
}

// Positions of the small classes with White to move whose value `want` accepts, from a fixed seed.
template <typename Want> std::vector<Position> samples(int count, Want want) {
    const PositionIndex& x = positionIndex();
    const TableView view = smallSolve().view();
    std::mt19937_64 random(26);
    std::vector<Position> found;
    while (static_cast<int>(found.size()) < count) {
        const int c = random() % 2 == 0 ? classOf(3, 4) : classOf(4, 3);
        const std::uint64_t slot = random() % x.classSize[c];
        const PositionValue v = view.at(c, slot);
        if (v == NoPosition || !want(v)) {
            continue;
        }
        PointSet mover;
        PointSet other;
        slotPosition(x, c, slot, mover, other);
        found.push_back(positionFromSets(mover, other, White));
    }
    return found;
}

TEST(Analysis, EveryMoveCarriesTheSolversValueForTheMoverBestFirst) {
    const PointSetTables& t = pointSetTables();
    const TableView view = smallSolve().view();
    for (const Position& p : samples(200, [](PositionValue) { return true; })) {
        const PositionAnalysis a = analysePosition(smallTable(), p);
        ASSERT_EQ(a.state, AnalysisState::Values) << a.why;
        const PointSet mover = stonesOf(p.states, White);
        const PointSet other = stonesOf(p.states, Black);
        EXPECT_EQ(a.value, lookUp(view, mover, other));
        int count = 0;
        forEachMove(t, mover, other, [&](int from, int to, const SetSlide& s) {
            ++count;
            const PositionValue expected = moverValue(childValue(view, s).value);
            const auto found = std::find_if(a.moves.begin(), a.moves.end(), [&](const MoveResult& m) {
                return m.from == from && m.to == to;
            });
            ASSERT_NE(found, a.moves.end()) << moveName(from, to);
            EXPECT_EQ(found->value, expected) << boardToText(p.states) << " " << moveName(from, to);
        });
        ASSERT_EQ(static_cast<int>(a.moves.size()), count);
        // The first move gets the position's value, and nothing after it is better.
        ASSERT_FALSE(a.moves.empty());
        EXPECT_EQ(a.moves.front().value, a.value) << boardToText(p.states);
        for (std::size_t i = 1; i < a.moves.size(); ++i) {
            const PositionValue prev = a.moves[i - 1].value;
            const PositionValue v = a.moves[i].value;
            if (isWin(v)) {
                EXPECT_TRUE(isWin(prev) && pliesOf(prev) <= pliesOf(v));
            } else if (isLoss(prev)) {
                EXPECT_TRUE(isLoss(v) && pliesOf(prev) >= pliesOf(v));
            }
        }
    }
}

TEST(Analysis, AKnownPositionInWords) {
    // White's three stones against Black's four, as the solve has it: White's slowest loss first.
    const Position p = fromText("b..b.......b..w.w.w.b", White);
    const PositionAnalysis a = analysePosition(smallTable(), p);
    ASSERT_EQ(a.state, AnalysisState::Values) << a.why;
    std::string text = positionWords(a.value, White);
    for (const MoveResult& m : a.moves) {
        text += " | " + moveName(m.from, m.to) + " " + moveWords(m.value);
    }
    EXPECT_EQ(text, "Black wins in 40 plies | 18-10 loses in 40 | 14-9 loses in 34 | 18-1 loses in 34 | "
                    "16-17 loses in 32");
}

// A game played from a won position: the winner keeps the win, throws it to a draw, the other
// side then throws the draw; the review names each and the first mistakes.
TEST(Analysis, AGamesVerdictsAndFirstMistakes) {
    const SolvedTable& table = smallTable();
    auto moveWith = [&](const Position& p, auto pick) -> MoveResult {
        const PositionAnalysis a = analysePosition(table, p);
        for (const MoveResult& m : a.moves) {
            if (pick(a.value, m.value)) {
                return m;
            }
        }
        return {-1, -1, DrawValue};
    };
    auto keeps = [](PositionValue before, PositionValue after) { return after == before; };
    auto toDraw = [](PositionValue before, PositionValue after) {
        return isWin(before) && !isDecided(after);
    };
    auto toLoss = [](PositionValue before, PositionValue after) {
        return !isDecided(before) && isLoss(after);
    };
    int games = 0;
    for (const Position& start : samples(400, [](PositionValue v) { return isWin(v) && pliesOf(v) >= 5; })) {
        // White keeps the win, Black defends best, White throws the win to a draw, Black throws the
        // draw, White keeps the win: when the position offers each of those moves.
        GameLine line(start);
        const std::vector<std::pair<std::int32_t, Verdict>> planned = {{White, Verdict::Kept},
                                                                       {Black, Verdict::FromLost},
                                                                       {White, Verdict::ThrewWin},
                                                                       {Black, Verdict::ThrewDraw},
                                                                       {White, Verdict::Kept}};
        bool played = true;
        for (const auto& [side, verdict] : planned) {
            const Position& at = line.positions().back();
            const MoveResult m = moveWith(at, verdict == Verdict::ThrewWin    ? +toDraw
                                              : verdict == Verdict::ThrewDraw ? +toLoss
                                                                              : +keeps);
            if (m.from < 0 || !line.play(m.from, m.to) || gameIsOver(line.positions().back())) {
                played = false;
                break;
            }
        }
        if (!played) {
            continue;
        }
        ++games;
        const GameReview review = reviewGame(table, line);
        ASSERT_EQ(review.plies.size(), planned.size());
        for (std::size_t i = 0; i < planned.size(); ++i) {
            EXPECT_EQ(review.plies[i].ply, static_cast<int>(i) + 1);
            EXPECT_EQ(review.plies[i].side, planned[i].first);
            EXPECT_EQ(review.plies[i].verdict, planned[i].second) << "ply " << i + 1;
        }
        EXPECT_TRUE(review.plies[0].best);
        EXPECT_EQ(review.firstMistake[White], 3);
        EXPECT_EQ(review.firstMistake[Black], 4);
        EXPECT_EQ(verdictWords(review.plies[2]), "throws the win away: now a draw");
        EXPECT_EQ(verdictWords(review.plies[3]), "throws the draw away: now loses");
    }
    EXPECT_GE(games, 3) << "too few samples offered the planned game";
}

TEST(Analysis, WordsForValues) {
    EXPECT_EQ(positionWords(valueIn(23), White), "White wins in 23 plies");
    EXPECT_EQ(positionWords(valueIn(40), White), "Black wins in 40 plies");
    EXPECT_EQ(positionWords(valueIn(1), Black), "Black wins in 1 ply");
    EXPECT_EQ(positionWords(valueIn(0), Black), "White has won: Black has no move");
    EXPECT_EQ(positionWords(DrawValue, Black), "draw");
    EXPECT_EQ(moveWords(valueIn(23)), "wins in 23");
    EXPECT_EQ(moveWords(valueIn(40)), "loses in 40");
    EXPECT_EQ(moveWords(DrawValue), "draw");
}

TEST(Analysis, PositionsTheTableDoesNotHoldAndEndedGames) {
    const struct {
        const char* board;
        AnalysisState state;
    } cases[] = {
        {"w..b.....w.b.wwbbbwbw", AnalysisState::NotHeld},  // the start: six a side, not in this small table
        {"b..b.......b..w.w....", AnalysisState::GameOver}, // White has two stones
    };
    for (const auto& c : cases) {
        const PositionAnalysis a = analysePosition(smallTable(), fromText(c.board, White));
        EXPECT_EQ(a.state, c.state) << c.board;
        EXPECT_TRUE(a.moves.empty());
    }
    SolvedTable none;
    EXPECT_EQ(analysePosition(none, fromText("b..b.......b..w.w.w.b", White)).state, AnalysisState::NoTable);
}

TEST(Analysis, AValueThatDoesNotFollowFromItsMovesIsADamagedTable) {
    const Position p = samples(1, [](PositionValue v) { return isWin(v); }).front();
    const PointSet mover = stonesOf(p.states, White);
    const PointSet other = stonesOf(p.states, Black);
    const PositionIndex& x = positionIndex();
    const PointSetTables& t = pointSetTables();
    // The position's own value changed, and then one of its children's.
    std::vector<std::pair<PointSet, PointSet>> targets = {{mover, other}};
    forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
        if (targets.size() == 1 && stoneCount(s.other) >= FewestSolved) {
            targets.push_back({s.other, s.mover});
        }
    });
    ASSERT_EQ(targets.size(), 2u);
    for (const auto& [m, o] : targets) {
        SolvedValues copy = smallSolve();
        const Canonical c = canonicalise(t, x, m, o);
        PositionValue& v = copy.values[c.materialClass][c.slot];
        // The position says a draw, where it wins; its child says it has lost already, where it has moves.
        v = &m == &targets.front().first ? DrawValue : valueIn(0);
        SolvedTable damaged;
        damaged.useValues(copy.view());
        const PositionAnalysis a = analysePosition(damaged, p);
        EXPECT_EQ(a.state, AnalysisState::Damaged);
        EXPECT_EQ(a.why, "the table is damaged");
        EXPECT_TRUE(a.moves.empty());
    }
}

TEST(GameLine, FollowsTheLiveBoardThroughMovesUndoAndNewGames) {
    const Position start = fromText("w..b.....w.b.wwbbbwbw", White);
    GameLine line(start);
    ASSERT_TRUE(line.play(9, 5));
    ASSERT_TRUE(line.play(19, 12));
    EXPECT_FALSE(line.play(5, 5));  // not a slide
    EXPECT_FALSE(line.play(11, 6)); // not White's stone
    const std::vector<Position> played = line.positions();

    GameLine seen(start);
    seen.follow(played[1]); // one ply on
    seen.follow(played[1]);
    EXPECT_EQ(seen.moves().size(), 1u);
    Position stonesGoingOff = played[2];
    stonesGoingOff.states[12] = Doomed;
    seen.follow(stonesGoingOff); // not a position of the game: kept as it was
    EXPECT_EQ(seen.moves().size(), 1u);
    seen.follow(start); // Undo
    EXPECT_EQ(seen.moves().size(), 0u);
    seen.follow(played[2]); // two plies at once
    ASSERT_EQ(seen.moves().size(), 2u);
    EXPECT_EQ(moveName(seen.moves()[1].from, seen.moves()[1].to), "19-12");
    const Position elsewhere = fromText("b..b.......b..w.w.w.b", White);
    seen.follow(elsewhere); // nothing leads there: a new line starts from it
    ASSERT_EQ(seen.positions().size(), 1u);
    EXPECT_EQ(boardToText(seen.positions()[0].states), "b..b.......b..w.w.w.b");
}

} // namespace

// A small table file (3 and 4 stones a side) answers as the values in memory do; once its blocks
// are spoiled, what the analysis reads of it is a damaged table, never a value.
TEST(Analysis, ATableFileAnswersAsTheSolveAndOnceDamagedSaysSo) {
    SolvedValues solved;
    solveStones(solved, 4, 4);
    char folder[] = "/tmp/explorer-table-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/small.table";
    TableHeader header;
    std::string error;
    ASSERT_TRUE(writeTable(solved, 4, path, 4, header, error)) << error;
    const std::vector<Position> positions = samples(40, [](PositionValue) { return true; });
    {
        SolvedTable file;
        ASSERT_TRUE(file.open(path, error)) << error;
        for (const Position& p : positions) {
            const PositionAnalysis fromFile = analysePosition(file, p);
            const PositionAnalysis inMemory = analysePosition(smallTable(), p);
            ASSERT_EQ(fromFile.state, AnalysisState::Values) << fromFile.why;
            EXPECT_EQ(fromFile.value, inMemory.value) << boardToText(p.states);
            ASSERT_EQ(fromFile.moves.size(), inMemory.moves.size());
            for (std::size_t i = 0; i < fromFile.moves.size(); ++i) {
                EXPECT_EQ(fromFile.moves[i].value, inMemory.moves[i].value);
            }
        }
        // Five stones a side are not in this file.
        EXPECT_EQ(analysePosition(file, fromText("w..b.....w.b.wwbbbwbw", White)).state,
                  AnalysisState::NotHeld);
    }
    {
        std::fstream bytes(path, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekg(0, std::ios::end);
        const long size = static_cast<long>(bytes.tellg());
        for (long at = 8192; at < size; at += 64) {
            bytes.seekg(at);
            const char byte = static_cast<char>(bytes.get() ^ 0x20);
            bytes.seekp(at);
            bytes.put(byte);
        }
    }
    SolvedTable damaged;
    const bool opened = damaged.open(path, error);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(opened) << error; // the header and the index are whole: the blocks are found out when read
    int found = 0;
    for (const Position& p : positions) {
        const PositionAnalysis a = analysePosition(damaged, p);
        EXPECT_NE(a.state, AnalysisState::Values) << boardToText(p.states);
        found += a.state == AnalysisState::Damaged;
        if (a.state == AnalysisState::Damaged) {
            EXPECT_EQ(a.why, "the table is damaged");
            EXPECT_TRUE(a.moves.empty());
        }
    }
    EXPECT_EQ(found, static_cast<int>(positions.size()));
}
