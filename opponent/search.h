// The search player: iterative-deepening negamax alpha-beta over the analysis board.
#pragma once

#include "opponent/analysis_board.h"
#include "opponent/computer_move.h"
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

// Calls of alphaBetaSearch since the program started, leaves included.
extern std::uint64_t searchNodeCount;

// What the last chooseSearchMove did, for the engine and the bench.
struct SearchReport {
    bool opening;        // an opening reply was played
    std::int32_t score;  // the value of the last iteration
    std::int32_t depth;  // the depth of the last iteration
    bool fell;           // the deepening stopped on a fall of more than EarlyStopJump
    std::int32_t played; // the index in rootMoves of the move played, -1 for none or an opening
    bool stopped;        // cut short by a stop request: no move was chosen
};

extern SearchReport lastSearchReport;

// Loads the position into the analysis board and chooses the move of its side to move (Black in
// the game: the opening replies are Black's) to the state's level, and returns true; writes -1 -1
// and returns false when it has no move, or when a stop request cut the search short
// (lastSearchReport.stopped). The analysis board holds the position afterwards.
bool chooseSearchMove(const Position& position, const OpponentState& state, int& from, int& to);

// A program-wide request that every search end at once, for the end of the program. Any thread
// may raise it; a search reads it every StopCheckNodes nodes (and at its first node), then
// unwinds and its result is dropped. A search that is not stopped counts the same nodes and
// chooses the same move as without the check.
constexpr std::uint64_t StopCheckNodes = 4096;
void requestSearchStop();
void clearSearchStop();
bool searchStopRequested();
// Whether the last alphaBetaSearch was cut short by a stop request; its value is then meaningless.
bool searchCutShort();

// For the tests: the search counts bits with tables even where the processor has an instruction.
void setSearchCountsWithTables(bool tables);
std::int32_t alphaBetaSearch(std::int32_t side, std::int32_t depth, std::int32_t alpha, std::int32_t beta);
