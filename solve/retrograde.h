// The retrograde solve: every position with 3 to 6 stones a side, class pair by class pair, the
// smallest first (a capture only leads to fewer stones). Within a pair, positions are decided ply
// by ply from the ends backward, through their predecessors (un-moves) and a counter of each
// position's children not yet known to be won by the side that moves there.
#pragma once

#include "solve/position_value.h"

#include <cstdint>
#include <functional>
#include <vector>

// The classes solved together: a move without a capture leads from mover m, other o to mover o,
// other m. In the order they are solved.
struct ClassPair {
    int fewer;
    int more;
};
constexpr ClassPair SolveOrder[] = {{3, 3}, {3, 4}, {3, 5}, {4, 4}, {3, 6},
                                    {4, 5}, {4, 6}, {5, 5}, {5, 6}, {6, 6}};
constexpr int PairCount = sizeof SolveOrder / sizeof SolveOrder[0];

struct SolvedValues {
    std::vector<PositionValue> values[ClassCount]; // empty for a class not solved
    TableView view() const;
};

struct PairReport {
    ClassPair pair;
    std::size_t positions; // slots that hold a position
    int plies;             // the longest win or loss in the pair
    double seconds;
};

// Where a solve stands: the pair being solved, and the plies decided in it so far (-1 while its
// positions' moves are first looked at).
struct SolveProgress {
    int pairIndex;
    ClassPair pair;
    int plies;
};

// Solves the pairs SolveOrder[0] to SolveOrder[lastPair] with `threads` threads; `report`, when
// given, hears of each pair as it is done, `progress` of each ply.
void solveThrough(SolvedValues& solved, int lastPair, int threads,
                  const std::function<void(const PairReport&)>& report = {},
                  const std::function<void(const SolveProgress&)>& progress = {});

// Solves every pair of at most `mostStones` stones a side (a capture never leaves them).
void solveStones(SolvedValues& solved, int mostStones, int threads,
                 const std::function<void(const PairReport&)>& report = {},
                 const std::function<void(const SolveProgress&)>& progress = {});

// Runs body(begin, end) over [0, count) in pieces of `piece` on `threads` threads.
void parallelRanges(int threads, std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                    std::size_t piece = 1 << 14);
