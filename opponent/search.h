// The search player: iterative-deepening negamax alpha-beta over the analysis board.
#pragma once

#include "opponent/analysis_board.h"
#include "opponent/root_moves.h"

#include <cstdint>

constexpr std::int32_t SearchInfinity = 32767;
// A rise of this much between successive values, or a fall of more, stops the deepening.
constexpr std::int32_t EarlyStopJump = 210;

constexpr bool fellSharply(std::int32_t change) {
    return change < -EarlyStopJump;
}
constexpr bool stopsDeepening(std::int32_t change) {
    return change >= EarlyStopJump || fellSharply(change);
}

struct OpeningReply {
    int from;
    int to;
};

extern const OpeningReply openingReplies[3];

// The depth of the current iteration: the node whose remaining depth equals it is the root.
extern std::int32_t iterationDepth;

// The 21 states as they stood before a trial move, one set per state.
struct SavedPosition {
    PointSet ofState[PointStateCount];
};

// Calls of alphaBetaSearch since the program started, leaves included.
extern std::uint64_t searchNodeCount;

// What the last chooseSearchMove did, for the engine and the bench.
struct SearchReport {
    bool opening;        // an opening reply was played
    std::int32_t score;  // the value of the last iteration
    std::int32_t depth;  // the depth of the last iteration
    bool fell;           // the deepening stopped on a fall of more than EarlyStopJump
    std::int32_t played; // the index in rootMoves of the move played, -1 for none or an opening
};

extern SearchReport lastSearchReport;

// Chooses Black's move at the level in force and returns true; writes -1 -1 and returns false
// when Black has no move. The analysis board's states are as found afterwards.
bool chooseSearchMove(int& from, int& to);
std::int32_t alphaBetaSearch(std::int32_t side, std::int32_t depth, std::int32_t alpha, std::int32_t beta);
void applySearchMove(std::int32_t side, int from, int to, SavedPosition& saved);
void restoreSearchPosition(const SavedPosition& saved);
