#include "support/analysis_fixture.h"
#include "support/random_positions.h"
#include "support/reference.h"

#include "opponent/evaluation.h"
#include "opponent/novice.h"
#include "opponent/search.h"
#include "platform/system/crt.h"
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// A tick whose first draw after srand is k mod 3, found by the generator's own rule.
DWORD tickDrawing(int k) {
    // k must be 0, 1 or 2; for another value no remainder matches and the loop does not end. The
    // smallest matching tick is returned. Tick 0 gives 2531011 >> 16 = 38, and 38 % 3 = 2, so k =
    // 2 returns 0; k = 0 returns 2 (45 % 3) and k = 1 returns 6 (58 % 3).
    for (DWORD tick = 0;; ++tick) {
        const unsigned state = tick * 214013u + 2531011u;
        if (static_cast<int>((state >> 16) & 0x7FFF) % 3 == k) {
            return tick;
        }
    }
}

// The answer of chooseSearchMove with the two points it wrote. When moved is false, both points
// are expected to be -1.
struct Choice {
    bool moved;
    int from;
    int to;
};

Choice choose(std::string_view position, int level, int count, DWORD tick = 0, int lastFrom = -1,
              int lastTo = -1) {
    loadAnalysisBoard();
    Choice c{};
    c.moved = chooseSearchMove(positionOf(position), {level, lastFrom, lastTo, count, tick}, c.from, c.to);
    return c;
}

// Edits a copy of the text and knows no rules: it takes no stone off and does not check that the
// destination is free. That is enough for the first moves from the start position.
std::string afterMove(std::string_view position, int from, int to) {
    std::string text(position);
    text[to] = text[from];
    text[from] = '.';
    return text;
}

TEST(Search, OpeningRepliesAfterEveryFirstWhiteMove) {
    int checked = 0;
    for (int from = 0; from < PointCount; ++from) {
        if (StartPosition[from] != 'w') {
            continue;
        }
        for (int to : board[from].links) {
            // A negative link leads nowhere; it is tested first because it must not be used as an
            // index.
            if (to < 0 || StartPosition[to] != '.') {
                continue;
            }
            const std::string position = afterMove(StartPosition, from, to);
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << "White " << from << "-" << to << ", draw " << k);
                // The rule under test: the drawn reply is played unless its destination is taken,
                // and then the next one in the table, wrapping round. Draw 2 with its destination
                // taken gives (2 + 1) % 3 = 0.
                int expected = k;
                if (position[openingReplies[k].to] != '.') {
                    expected = (k + 1) % 3;
                }
                const std::uint64_t nodes = searchNodeCount;
                const Choice c = choose(position, Diehard, 1, tickDrawing(k));
                ASSERT_TRUE(c.moved);
                EXPECT_EQ(c.from, openingReplies[expected].from);
                EXPECT_EQ(c.to, openingReplies[expected].to);
                EXPECT_TRUE(lastSearchReport.opening);
                EXPECT_EQ(searchNodeCount, nodes); // not searched
                EXPECT_EQ(analysisText(), position);
                // Counted so that the test cannot pass with loops that found no moves; three draws
                // for each of five moves make 15.
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 3 * 5); // White's five first moves: 9-5, 18-1, 18-10, 20-2, 20-12
}

TEST(Search, OpeningReplyExamples) {
    Choice c = choose(afterMove(StartPosition, 18, 10), Amateur, 1, tickDrawing(1));
    EXPECT_EQ(c.from, 19);
    EXPECT_EQ(c.to, 12);
    // White now stands on 12, so draw 2 wraps round to entry 0, the same 11-6 that a draw of 0
    // gives below.
    c = choose(afterMove(StartPosition, 20, 12), Amateur, 1, tickDrawing(2));
    EXPECT_EQ(c.from, 11);
    EXPECT_EQ(c.to, 6);
    c = choose(afterMove(StartPosition, 20, 12), Amateur, 0, tickDrawing(0)); // also at a count of 0
    EXPECT_EQ(c.from, 11);
    EXPECT_EQ(c.to, 6);
}

TEST(Search, AnOpeningReplyWithoutItsBlackStoneGivesWayToTheSearch) {
    // Reached through undo: the count says first move, but 11 holds no Black stone. A draw of 0
    // picks 11-6, whose destination is free, so only the source is wrong.
    const std::string position = "w..b.b...w...wwbbbwbw";
    // The same board is chosen for twice, with a count of 1 and then of 2. The second choice goes
    // straight to the search, so equal moves show that the first one fell back to it.
    const Choice first = choose(position, Amateur, 1, tickDrawing(0));
    // Read before the second choose, which overwrites the report.
    EXPECT_FALSE(lastSearchReport.opening);
    const Choice searched = choose(position, Amateur, 2);
    ASSERT_TRUE(first.moved);
    EXPECT_EQ(first.from, searched.from);
    EXPECT_EQ(first.to, searched.to);
}

TEST(Search, ACalmSearchDeepensToTheLevel) {
    for (int level : {Amateur, Pro, Diehard}) {
        // The level is itself the greatest depth. With no sharp change of score between two
        // depths, the report must show that the deepening got all the way there.
        choose(afterMove(StartPosition, 18, 10), level, 2);
        EXPECT_EQ(lastSearchReport.depth, level);
    }
}

TEST(Search, ARiseOf210StopsTheDeepeningAndOf209DoesNot) {
    // Found by search: in both, the iteration of depth 3 rises by that much over depth 2.
    choose("wbw....bwb......bbw.w", Amateur, 2);
    EXPECT_EQ(lastSearchReport.depth, 3);
    choose("b...bwb.w...bwb.wwbw.", Amateur, 2);
    // A rise of 209 must let depth 4 begin. A later depth may still stop the deepening, so the
    // test asks for no exact depth.
    EXPECT_GT(lastSearchReport.depth, 3);
}

TEST(Search, ANodeWithoutMovesIsWorthMinus32767) {
    place({0, 1}, {9, 13, 14, 10, 17, 18});
    iterationDepth = 3;
    resetRootMoves();
    const std::uint64_t nodes = searchNodeCount;
    EXPECT_EQ(alphaBetaSearch(Black, 3, -32767, 32767), -32767);
    EXPECT_EQ(searchNodeCount - nodes, 1u);
    EXPECT_EQ(rootMoves.count, 0);

    // chooseSearchMove says so instead of inventing a move.
    const Choice none = choose(analysisText(), Amateur, 5);
    EXPECT_FALSE(none.moved);
    EXPECT_EQ(none.from, -1);
    EXPECT_EQ(none.to, -1);
    EXPECT_EQ(analysisText(), "bb.......ww..ww..ww..");
}

TEST(Search, AlphaEqualToBetaGoesOn) {
    setPosition(StartPosition);
    // The call below searches depth 1, so with 9 here it is not taken for the root and needs no
    // root list.
    iterationDepth = 9; // no root here
    const std::uint64_t nodes = searchNodeCount;
    // Nothing beats alpha = beta = 32767, so no move cuts off: one node per move and the root.
    const std::int32_t best = alphaBetaSearch(Black, 1, 32767, 32767);
    int moves = 0;
    for (int p = 0; p < PointCount; ++p) {
        if (analysisBoard[p].state == Black) {
            int list[4];
            moves += emptyNeighbours(p, list);
        }
    }
    EXPECT_EQ(searchNodeCount - nodes, static_cast<std::uint64_t>(1 + moves));
    iterationDepth = 1;
    resetRootMoves();
    // The full window at the root gives the same score. The first call therefore returned the best
    // score it found and not its alpha of 32767.
    EXPECT_EQ(best, alphaBetaSearch(Black, 1, -32767, 32767));
}


// Positions from random play to look for the fallbacks in.
std::vector<std::string> randomBoards(int count, unsigned seed) {
    // The generator's sequence is fixed by its seed, so each run looks at the same boards.
    std::mt19937 random(seed);
    std::vector<std::string> out;
    for (const RandomPosition& position : randomPositions(count, random, 20)) {
        out.push_back(boardToText(position.states));
    }
    return out;
}

TEST(Search, TheReversalOfTheLastMoveGivesWayToAnEqualSecondEntry) {
    int equal = 0, unequal = 0;
    for (const std::string& position : randomBoards(300, 11)) {
        const Choice plain = choose(position, 4, 2);
        // Passed over: boards without a move, boards where a sharp fall hands the choice to the
        // walk over safe entries, and boards with no second entry to give way to.
        if (!plain.moved || lastSearchReport.fell || rootMoves.count < 2) {
            continue;
        }
        // Copied because the next choose fills rootMoves anew.
        const RootMove first = rootMoves.moves[0];
        const RootMove second = rootMoves.moves[1];
        ASSERT_EQ(plain.from, first.from);
        // The previous move was first.to -> first.from, which `first` would take back.
        const Choice c = choose(position, 4, 2, 0, first.to, first.from);
        if (first.score == second.score) {
            EXPECT_EQ(c.from, second.from) << position;
            EXPECT_EQ(c.to, second.to) << position;
            ++equal;
        } else {
            EXPECT_EQ(c.from, first.from) << position;
            EXPECT_EQ(c.to, first.to) << position;
            ++unequal;
        }
    }
    // Both branches must have been met at least six times, or the sample proves nothing about one
    // of them.
    EXPECT_GT(equal, 5);
    EXPECT_GT(unequal, 5);
}

TEST(Search, AfterASharpFallTheBestRankedSafeEntryIsPlayed) {
    struct Case {
        const char* position;
        int played; // -1: entry 0, as no entry is safe
    };
    // Found by search: at level 4 the deepening stops on a fall and entry 0 is unsafe.
    const Case cases[] = {
        {".......bbbb.www...wwb", 1},  {".b..bw.bbwwww...b...w", 2},  {"..w.bb.bbwwww.w...b.b", 3},
        {"....b.wb.ww.w..w...bw", -1}, {"..bb.....w.www..ww.bb", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const Choice choice = choose(c.position, 4, 2);
        ASSERT_TRUE(choice.moved);
        ASSERT_TRUE(lastSearchReport.fell);
        // With no safe entry the walk falls back to entry 0, the best ranked.
        const int played = c.played < 0 ? 0 : c.played;
        EXPECT_EQ(lastSearchReport.played, played);
        EXPECT_EQ(choice.from, rootMoves.moves[played].from);
        EXPECT_EQ(choice.to, rootMoves.moves[played].to);
        // How many entries to examine. For a played entry of 2 it is 3: entries 0 and 1 must be
        // unsafe and entry 2 safe. For -1 the whole list must be unsafe.
        const int checked = c.played < 0 ? rootMoves.count : c.played + 1;
        for (int i = 0; i < checked; ++i) {
            EXPECT_EQ(isUnsafeMove(rootMoves.moves[i].from, rootMoves.moves[i].to),
                      c.played < 0 || i < c.played)
                << i;
        }
        // The walk ignores the reversal rule: the same with the played move as a take-back.
        const Choice again = choose(c.position, 4, 2, 0, choice.to, choice.from);
        EXPECT_EQ(again.from, choice.from);
        EXPECT_EQ(again.to, choice.to);
        EXPECT_EQ(analysisText(), c.position);
    }
}

// A calm position: at level 12 its search counts 246350427 nodes, seconds of work.
constexpr std::string_view LongSearch = "w..b.....wwb.wwbbb.bw";
// Serves as the ceiling that a stopped search has to stay below.
constexpr std::uint64_t LongSearchNodes = 246350427;

TEST(SearchStop, ARequestRaisedElsewhereEndsTheSearchAtOnceWithoutAMove) {
    // The thread has finished before the search starts, so the request must outlive the thread
    // that raised it and be seen from this one.
    std::thread([] { requestSearchStop(); }).join();
    const std::uint64_t nodes = searchNodeCount;
    const Choice stopped = choose(LongSearch, 12, 2);
    // A request that is already up must be noticed within one interval of StopCheckNodes nodes.
    EXPECT_LE(searchNodeCount - nodes, StopCheckNodes);
    EXPECT_FALSE(stopped.moved);
    EXPECT_EQ(stopped.from, -1);
    EXPECT_EQ(stopped.to, -1);
    EXPECT_TRUE(lastSearchReport.stopped);
    EXPECT_EQ(analysisText(), LongSearch);

    // Cleared, a search leaves nothing of the stop behind: the plain version's move and nodes.
    clearSearchStop();
    reference::Query query{};
    for (int p = 0; p < PointCount; ++p) {
        query.states[p] = LongSearch[p] == 'b' ? Black : LongSearch[p] == 'w' ? White : Empty;
    }
    query.level = Amateur;
    query.lastFrom = query.lastTo = -1;
    query.count = 2;
    const reference::Result expected = reference::choose(query);
    // Taken after the reference has run, so that the difference covers the search in choose alone.
    const std::uint64_t before = searchNodeCount;
    const Choice c = choose(LongSearch, Amateur, 2);
    EXPECT_FALSE(lastSearchReport.stopped);
    EXPECT_TRUE(c.moved);
    EXPECT_EQ(c.from, expected.from);
    EXPECT_EQ(c.to, expected.to);
    EXPECT_EQ(searchNodeCount - before, expected.nodes);
}

TEST(SearchStop, ARequestFromAnotherThreadEndsASearchUnderWay) {
    std::atomic<bool> started{false};
    // Starts as a move made, so the false and the -1 checked below come from the search.
    Choice c{true, 0, 0};
    std::uint64_t nodes = 0;
    std::thread searcher([&] {
        started.store(true);
        const std::uint64_t before = searchNodeCount;
        c = choose(LongSearch, 12, 2);
        nodes = searchNodeCount - before;
    });
    // This tells only that the thread is running. The request may land before the search or in the
    // middle of it, and the checks below hold in both cases.
    while (!started.load()) {
        std::this_thread::yield();
    }
    requestSearchStop();
    // The join comes before c, nodes and the report are read, since the other thread writes them
    // without a lock.
    searcher.join();
    EXPECT_TRUE(lastSearchReport.stopped);
    EXPECT_FALSE(c.moved);
    EXPECT_EQ(c.from, -1);
    // No tighter limit is possible, as the request can arrive at any point of the search.
    EXPECT_LT(nodes, LongSearchNodes);
    EXPECT_EQ(analysisText(), LongSearch);
}

} // namespace

// The thresholds alone, since no position of play falls by exactly 210 or 211 between two depths.
TEST(SearchThresholds, ARiseOf210OrAFallOf211StopsTheDeepening) {
    // A positive change is a rise over the previous depth. Both edges are pinned from each side:
    // 209 goes on and 210 stops, -210 goes on and -211 stops. A rise that stops the deepening does
    // not count as a fall.
    const struct {
        std::int32_t change;
        bool stops;
        bool fell;
    } cases[] = {{210, true, false},   {209, false, false}, {0, false, false},
                 {-210, false, false}, {-211, true, true},  {-32767, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(stopsDeepening(c.change), c.stops) << c.change;
        EXPECT_EQ(fellSharply(c.change), c.fell) << c.change;
    }
}
