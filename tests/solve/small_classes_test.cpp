// The solve of the smallest classes against plain solvers written here from the game's own rules:
// every position of 3 against 3 by forward sweeps, and short wins and losses of 3 against 4 and
// 4 against 3 by a plain search to their depth.
#include "game/rules.h"
#include "solve/perfect_play.h"
#include "solve/retrograde.h"
#include "solve/table_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Checks solved position values in four ways: against a second solver, by a depth-limited search,
// through the solver's own verifier, and by probing symmetric images. The second solver lists the
// moves of all pairs of three-stone sets and sweeps over them until nothing more is decided. The
// search needs no tables, only two functions that call each other. Both play moves with the game's
// own rule functions, so an error in the solve's indexing or symmetry handling should show up as a
// disagreement. Work shared over threads is handed out by an atomic counter.
constexpr int Threads = 4;

// Every set of `k` of the 21 points.
std::vector<PointSet> setsOf(int k) {
    // Sets come out in ascending numeric order, and a set's place in this list is its slot number
    // in PlainSolver. For k = 3 there are 21·20·19/6 = 1330 of them.
    std::vector<PointSet> sets;
    for (PointSet s = 0; s <= AllPoints; ++s) {
        if (stoneCount(s) == k) {
            sets.push_back(s);
        }
    }
    return sets;
}

// 3 against 3, every position, no symmetry: a child is an index or the end of the game, and the
// values come from sweeps over all positions until one changes nothing.
struct PlainSolver {
    std::vector<PointSet> sets = setsOf(3);
    // Inverse of sets, indexed directly by the point set; -1 marks a set that does not have three
    // stones. It must stay declared after sets, since members are initialised in declaration order
    // and the constructor body fills it from there.
    std::vector<std::int32_t> slotOfSet = std::vector<std::int32_t>(AllPoints + 1, -1);
    // The moves of position i are children[firstChild[i]] up to, not including,
    // children[firstChild[i + 1]], so this holds count() + 1 entries. Positions with 2, 0 and 3
    // moves would give 0, 2, 2, 5.
    std::vector<std::int64_t> firstChild;
    std::vector<std::int32_t> children; // -1: the move ends the game
    std::vector<PositionValue> value;

    std::size_t count() const { return sets.size() * sets.size(); }
    std::int32_t indexOf(PointSet mover, PointSet other) const {
        // Row by mover, column by other, undone elsewhere by i / sets.size() and i % sets.size().
        // Both sets must have three stones: a -1 slot would silently give the index of some other
        // pair or a negative one. The largest index is 1330·1330 - 1 = 1768899, well inside 32
        // bits.
        return slotOfSet[mover] * static_cast<std::int32_t>(sets.size()) + slotOfSet[other];
    }

    // Works in three stages: threads list each position's moves, the lists are flattened into
    // children, then the sweeps assign values. The later stages run on one thread after the join.
    PlainSolver() {
        for (std::size_t i = 0; i < sets.size(); ++i) {
            slotOfSet[sets[i]] = static_cast<std::int32_t>(i);
        }
        std::vector<std::vector<std::int32_t>> moves(count());
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // fetch_add gives each index to one thread, which alone writes moves[i]; the other
            // shared tables are only read here, so no lock is needed.
            for (std::size_t i; (i = next.fetch_add(1)) < count();) {
                const PointSet mover = sets[i / sets.size()];
                const PointSet other = sets[i % sets.size()];
                // Overlapping sets are no position, but they keep their index so that the row and
                // column arithmetic holds. Having no moves, they are valued as lost in 0; no child
                // points to them and the comparison skips them.
                if ((mover & other) != 0) {
                    continue;
                }
                const Position position = positionFromSets(mover, other, White);
                Slide slides[MostSlides];
                const int n = legalSlides(position.states, White, slides);
                for (int k = 0; k < n; ++k) {
                    Position after = position;
                    const MoveOutcome outcome = playMoveOn(after, slides[k].from, slides[k].to);
                    // White has just moved, so Black becomes the mover and the two sets change
                    // places. The end of the game is tested first because a finished position may
                    // no longer have three stones a side.
                    moves[i].push_back(outcome.gameOver ? -1
                                                        : indexOf(stonesOf(after.states, Black),
                                                                  stonesOf(after.states, White)));
                }
            }
        };
        std::vector<std::thread> pool;
        for (int k = 0; k < Threads; ++k) {
            pool.emplace_back(work);
        }
        for (auto& th : pool) {
            th.join();
        }
        firstChild.push_back(0);
        for (const auto& m : moves) {
            children.insert(children.end(), m.begin(), m.end());
            firstChild.push_back(static_cast<std::int64_t>(children.size()));
        }
        // Sweep k decides the positions whose value is k plies, from the values of sweeps before it.
        value.assign(count(), DrawValue);
        for (int sweep = 0;; ++sweep) {
            std::vector<std::size_t> decided;
            for (std::size_t i = 0; i < count(); ++i) {
                if (value[i] != DrawValue) {
                    continue;
                }
                bool win = false;
                bool allWon = true;
                for (std::int64_t c = firstChild[i]; c < firstChild[i + 1]; ++c) {
                    // A move that ends the game counts as handing the opponent a loss in 0 plies,
                    // which makes the position a win in 1.
                    const PositionValue v = children[c] < 0 ? valueIn(0) : value[children[c]];
                    win = win || (isLoss(v) && pliesOf(v) < sweep);
                    // With no moves at all allWon stays true, so a stuck side is decided in sweep
                    // 0 as a loss in 0. If the replies to a position's only two moves are wins in
                    // 1 and 3, it waits until sweep 4, as the loser holds out as long as possible.
                    allWon = allWon && isWin(v) && pliesOf(v) < sweep;
                }
                if (win || allWon) {
                    decided.push_back(i);
                }
            }
            // A later sweep can decide something new only through a value set in the sweep before,
            // so one empty sweep ends the work. Sweep 0 proves nothing, since game-ending moves
            // first count in sweep 1. Whatever is still undecided stays a draw.
            if (decided.empty() && sweep > 1) {
                break;
            }
            for (std::size_t i : decided) {
                // Written after the scan, so the whole sweep judges from the same values.
                value[i] = valueIn(sweep);
            }
        }
    }
};

// Whether the side to move wins within `plies`, or loses within them, by plain search.
bool lossWithin(const Position& position, int plies);
// One move that ends the game or leaves the opponent lost within plies - 1 is enough. With plies =
// 1 that means ending the game or leaving the opponent without a move.
bool winWithin(const Position& position, int plies) {
    if (plies < 1) {
        return false;
    }
    Slide slides[MostSlides];
    const int n = legalSlides(position.states, position.sideToMove, slides);
    for (int k = 0; k < n; ++k) {
        Position after = position;
        if (playMoveOn(after, slides[k].from, slides[k].to).gameOver || lossWithin(after, plies - 1)) {
            return true;
        }
    }
    return false;
}
// The mirror of winWithin: each move must leave the opponent a win within plies - 1, and a move
// that ends the game refutes the loss. With plies = 0 it holds only for a side that has no legal
// move.
bool lossWithin(const Position& position, int plies) {
    if (plies < 0) {
        return false;
    }
    Slide slides[MostSlides];
    const int n = legalSlides(position.states, position.sideToMove, slides);
    for (int k = 0; k < n; ++k) {
        Position after = position;
        if (playMoveOn(after, slides[k].from, slides[k].to).gameOver || !winWithin(after, plies - 1)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(SmallClasses, ThreeAgainstThreeAgreesWithAPlainSolverOnEveryPosition) {
    SolvedValues solved;
    solveThrough(solved, 0, Threads);
    const TableView view = solved.view();
    const PlainSolver plain;
    const PointSetTables& t = pointSetTables();
    std::size_t compared = 0;
    std::size_t decided = 0;
    for (std::size_t i = 0; i < plain.count(); ++i) {
        const PointSet mover = plain.sets[i / plain.sets.size()];
        const PointSet other = plain.sets[i % plain.sets.size()];
        if ((mover & other) != 0) {
            continue;
        }
        const PositionValue stored = lookUp(view, mover, other);
        // The plain solver values these pairs too, so they have to be sorted out before the
        // comparison.
        if (!allGroupsBreathe(t, mover, other)) {
            ASSERT_EQ(stored, NoPosition) << positionText(mover, other, White);
            continue;
        }
        ASSERT_EQ(stored, plain.value[i]) << positionText(mover, other, White) << " w: stored "
                                          << valueText(stored) << ", plain " << valueText(plain.value[i]);
        ++compared;
        decided += isDecided(stored);
    }
    // There are 1330·816 = 1085280 disjoint pairs, so fewer than 85280 may drop out as not
    // breathing. Both floors keep the test from passing on an almost empty comparison.
    EXPECT_GT(compared, 1000000u);
    EXPECT_GT(decided, 1000u);
}

TEST(SmallClasses, ShortWinsAndLossesOfThreeAgainstFourHoldUnderAPlainSearch) {
    SolvedValues solved;
    solveThrough(solved, 1, Threads);
    const TableView view = solved.view();
    const PositionIndex& x = positionIndex();
    // The fixed seed draws the same samples on every run, so a failure can be repeated.
    std::mt19937_64 random(4);
    struct Sample {
        PointSet mover;
        PointSet other;
        PositionValue value;
    };
    std::vector<Sample> samples;
    int kinds[2] = {0, 0}; // wins, losses
    while (samples.size() < 2000) {
        const int c = random() % 2 == 0 ? classOf(3, 4) : classOf(4, 3);
        const std::uint64_t slot = random() % x.classSize[c];
        const PositionValue v = view.at(c, slot);
        // A bounded search cannot confirm a draw, and its cost grows steeply with depth, hence the
        // limit of 8 plies.
        if (!isDecided(v) || pliesOf(v) > 8) {
            continue;
        }
        Sample sample{0, 0, v};
        slotPosition(x, c, slot, sample.mover, sample.other);
        samples.push_back(sample);
        ++kinds[isWin(v) ? 0 : 1];
    }
    EXPECT_GT(kinds[0], 100);
    EXPECT_GT(kinds[1], 100);
    // The plain search is slow: the samples are shared out over threads, the failures gathered.
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    auto check = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < samples.size();) {
            const Sample& s = samples[i];
            // The mover is Black here, while PlainSolver gives the move to White, so both colours'
            // rules get exercised.
            const Position position = positionFromSets(s.mover, s.other, Black);
            const int plies = pliesOf(s.value);
            // A distance is exact if the result holds within it and fails within the next shorter
            // one. Wins take odd and losses even numbers of plies, so that is 2 less: a win in 5
            // must hold within 5 and fail within 3. For a win in 1 or a loss in 0 the second bound
            // is negative and fails at once.
            const bool holds = isWin(s.value)
                                   ? winWithin(position, plies) && !winWithin(position, plies - 2)
                                   : lossWithin(position, plies) && !lossWithin(position, plies - 2);
            if (!holds) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(positionText(s.mover, s.other, Black) + " b: " + valueText(s.value));
            }
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < Threads; ++k) {
        pool.emplace_back(check);
    }
    for (auto& th : pool) {
        th.join();
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " wrong, the first " << failures.front();
}

TEST(SmallClasses, VerifyAcceptsTheSolveAndNamesAWrongDistance) {
    SolvedValues solved;
    solveThrough(solved, 1, Threads);
    const std::vector<int> classes = {classOf(3, 3), classOf(3, 4), classOf(4, 3)};
    ClassCounts counts[ClassCount];
    std::string error;
    ASSERT_TRUE(verifyValues(solved.view(), classes, Threads, counts, error)) << error;
    const ClassCounts direct = countValues(solved.view(), classOf(3, 4));
    EXPECT_EQ(counts[classOf(3, 4)].losses, direct.losses);
    EXPECT_GT(direct.losses, direct.wins);

    // A reference into solved, so the change below is seen by the next view().
    std::vector<PositionValue>& values = solved.values[classOf(4, 3)];
    std::size_t slot = 0;
    while (!isWin(values[slot]) || pliesOf(values[slot]) < 5) {
        ++slot;
    }
    // Adding 2 keeps the value a win and falsifies only its length, for example 5 to 7; adding 1
    // would turn it into a loss.
    values[slot] = valueIn(pliesOf(values[slot]) + 2);
    // Its predecessors now contradict it too; they are in 3-4, which is left out here.
    EXPECT_FALSE(verifyValues(solved.view(), {classOf(4, 3)}, Threads, counts, error));
    EXPECT_NE(error.find("class 4-3 slot " + std::to_string(slot)), std::string::npos) << error;
}

// Captures into a smaller class that is not the end of the game first arise here: a capture's
// slow win or quick loss has to be weighed against the moves within the pair.
TEST(SmallClasses, ThreeAgainstFiveAndFourAgainstFourFollowFromTheirChildren) {
    // Solving through 3 covers the three classes verified below. They are checked against their
    // children's stored values, not by a second solver.
    SolvedValues solved;
    solveThrough(solved, 3, Threads);
    ClassCounts counts[ClassCount];
    std::string error;
    EXPECT_TRUE(
        verifyValues(solved.view(), {classOf(3, 5), classOf(5, 3), classOf(4, 4)}, Threads, counts, error))
        << error;
    EXPECT_GT(counts[classOf(4, 4)].wins, 100000u);
    EXPECT_GT(counts[classOf(4, 4)].losses, 100000u);
}

TEST(SmallClasses, APositionItsImagesAndItsColourTwinProbeAlike) {
    SolvedValues solved;
    solveThrough(solved, 1, Threads);
    const TableView view = solved.view();
    const PointSetTables& t = pointSetTables();
    std::mt19937 random(8);
    int decided = 0;
    for (int round = 0; round < 3000; ++round) {
        const bool fourMove = random() % 2 == 0;
        PointSet sides[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            // With fourMove set, side 0 gets four stones and side 1 three; otherwise the reverse.
            // Side 0 is the one to move in the first probe.
            const int stones = (side == 0) == fourMove ? 4 : 3;
            while (stoneCount(sides[side]) < stones) {
                const int p = static_cast<int>(random() % PointCount);
                // A point taken by either side is drawn again, which keeps the two sets disjoint.
                if (((sides[0] | sides[1]) >> p & 1) == 0) {
                    sides[side] |= PointSet{1} << p;
                }
            }
        }
        if (!allGroupsBreathe(t, sides[0], sides[1]) || !allGroupsBreathe(t, sides[1], sides[0])) {
            continue;
        }
        ProbeResult first;
        std::string error;
        ASSERT_TRUE(probePosition(view, positionFromSets(sides[0], sides[1], White), first, error)) << error;
        decided += isDecided(first.value);
        for (int s = 0; s < SymmetryCount; ++s) {
            for (std::int32_t side : {White, Black}) {
                ProbeResult image;
                const Position p = positionFromSets(mapSet(t, s, sides[0]), mapSet(t, s, sides[1]), side);
                ASSERT_TRUE(probePosition(view, p, image, error)) << error;
                ASSERT_EQ(image.value, first.value)
                    << positionText(sides[0], sides[1], White) << " image " << s;
                // Checked before the loop so that k stays within both move lists. Comparing entry
                // by entry also requires the values to come in the same order for each image and
                // colour, though the moves themselves lie on different points.
                ASSERT_EQ(image.moveCount, first.moveCount);
                for (int k = 0; k < first.moveCount; ++k) {
                    ASSERT_EQ(image.moves[k].value, first.moves[k].value);
                }
            }
        }
    }
    // Rounds with a group that does not breathe are skipped, so this makes sure enough decided
    // positions were really probed.
    EXPECT_GT(decided, 500);
}
