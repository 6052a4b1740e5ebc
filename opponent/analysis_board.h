// The computer's private copy of the board and the tactical questions it asks of it.
//
// S is the side to move in the position the board was last loaded with, O its opponent. Beside
// the points the board keeps one 21-bit set per state and one neighbour set per point, so that
// liberties, group walks and captures are a few word operations. The sets stay in step with the
// states as long as states are written through setPointState (or loadAnalysisPosition);
// everything here relies on that, and on loadAnalysisBoard having run once.
#pragma once

#include "game/board.h"
#include "game/rules.h"

#include <cstdint>

struct AnalysisPoint {
    std::int32_t links[LinkSlots]; // as the live board's, in the same order; -1 for no link
    std::int32_t state;            // a PointState; write it through setPointState
    std::uint8_t reached;          // scratch mark of the group walks
};

extern AnalysisPoint analysisBoard[PointCount];

// S: the side to move in the position loaded.
extern std::int32_t analysisSide;

// One bit per point (bit p for point p).
using PointSet = std::uint32_t;
constexpr PointSet AllPoints = (1u << PointCount) - 1;
constexpr PointSet pointBit(int point) {
    return 1u << point;
}

// Sets of up to 64 lines of the board, one bit a line.
using LineSet = std::uint64_t;

// Tables over 7-point chunks of a point set (points 0-6, 7-13, 14-20), so that a question about a
// whole set is three look-ups.
constexpr int ChunkPoints = 7;
constexpr int ChunkCount = 3;
constexpr int ChunkValues = 1 << ChunkPoints;

struct AnalysisSets {
    PointSet ofState[5];                             // points holding each PointState, each point in one
    PointSet neighbours[PointCount];                 // the linked points of each point
    PointSet neighbourhood[ChunkCount][ChunkValues]; // the points linked to some point of the chunk's subset
    LineSet linesAt[ChunkCount][ChunkValues];        // the lines with an end in the chunk's subset
    // For the search: the linked points in link order, as bits (0 for a slot without a link on
    // the board) and as numbers.
    alignas(16) PointSet linkBits[PointCount][LinkSlots];
    std::uint8_t linkPoints[PointCount][LinkSlots];
    // neighbourhood over the two halves of a point set (points 0-10 and 11-20): two look-ups.
    PointSet halfNeighbourhood[2][1 << 11];
};

extern AnalysisSets analysisSets;

constexpr int PointStateCount = 5;

inline PointSet pointsHolding(std::int32_t state) {
    return state >= 0 && state < PointStateCount ? analysisSets.ofState[state] : 0;
}

namespace detail {
constexpr int CountTableBits = 12;
struct CountTable {
    std::uint8_t counts[1 << CountTableBits];
    constexpr CountTable() : counts() {
        for (int v = 0; v < (1 << CountTableBits); ++v) {
            counts[v] = static_cast<std::uint8_t>((v & 1) + counts[v >> 1]);
        }
    }
};
inline constexpr CountTable countTable;
} // namespace detail

// Without a population count instruction in the target, a table of 4096 counts does it.
inline int countPoints(PointSet set) {
#if defined(__POPCNT__)
    return __builtin_popcount(set);
#else
    return detail::countTable.counts[set & 0xFFF] + detail::countTable.counts[(set >> 12) & 0xFFF] +
           detail::countTable.counts[set >> 24];
#endif
}

inline int countLines(LineSet set) {
#if defined(__POPCNT__)
    return __builtin_popcountll(set);
#else
    return countPoints(static_cast<PointSet>(set)) + countPoints(static_cast<PointSet>(set >> 32));
#endif
}

inline int lowestPoint(PointSet set) {
    return __builtin_ctz(set);
}

// The points linked to some point of the set.
inline PointSet neighboursOf(PointSet set) {
    return analysisSets.neighbourhood[0][set & (ChunkValues - 1)] |
           analysisSets.neighbourhood[1][(set >> ChunkPoints) & (ChunkValues - 1)] |
           analysisSets.neighbourhood[2][set >> (2 * ChunkPoints)];
}

// The lines with an end on some point of the set.
inline LineSet linesTouching(PointSet set) {
    return analysisSets.linesAt[0][set & (ChunkValues - 1)] |
           analysisSets.linesAt[1][(set >> ChunkPoints) & (ChunkValues - 1)] |
           analysisSets.linesAt[2][set >> (2 * ChunkPoints)];
}

// The liberties of a set of stones of one colour, counted once per stone and Empty link: every
// point holds one state, so a line touching both the stones and the Empty points joins one stone
// to one liberty.
inline int libertySum(PointSet stones) {
    return countLines(linesTouching(stones) & linesTouching(analysisSets.ofState[Empty]));
}

// Writes a point's state and keeps the state sets in step.
inline void setPointState(int point, std::int32_t state) {
    const PointSet bit = pointBit(point);
    const std::int32_t old = analysisBoard[point].state;
    if (old >= 0 && old < PointStateCount) {
        analysisSets.ofState[old] &= ~bit;
    }
    if (state >= 0 && state < PointStateCount) {
        analysisSets.ofState[state] |= bit;
    }
    analysisBoard[point].state = state;
}

// Copies the links from the live board and builds the neighbour sets and tables from them.
void loadAnalysisBoard();
// The position's states (any PointState) and side to move; the marks stand on exactly the
// stones of the side to move, as on the live board after a move. The links stay as loaded.
void loadAnalysisPosition(const Position& position);
// Rebuilds the state sets from the states (after writing analysisBoard[p].state directly).
void rebuildAnalysisSets();
// Whether the state sets agree with the states.
bool analysisSetsInStep();

// Number (0..4) of linked points that are Empty; 0 for a negative point.
inline int libertyCount(int point) {
    if (point < 0) {
        return 0;
    }
    return countPoints(analysisSets.neighbours[point] & analysisSets.ofState[Empty]);
}

// Writes the Empty linked points in link order to the front of `list`; returns how many.
inline int emptyNeighbours(int point, int list[LinkSlots]) {
    const PointSet empty = analysisSets.ofState[Empty];
    int count = 0;
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && (empty & pointBit(link))) {
            list[count++] = link;
        }
    }
    return count;
}

// The Empty linked point in the highest link position, or -1; -1 for point -1.
int lastEmptyNeighbour(int point);

// Marks the point and everything reachable from it through linked points holding `state`.
void markGroup(int point, std::int32_t state);

enum CaptureMode : std::int32_t { CountOnly = 0, MarkDoomed = 1, RemoveStones = 2 };

// The stones of `side` that lie in groups touching an Empty point.
inline PointSet stonesWithLiberty(std::int32_t side) {
    const PointSet stones = side == Black || side == White ? analysisSets.ofState[side] : 0;
    PointSet living = stones & neighboursOf(analysisSets.ofState[Empty]);
    if (living == stones) {
        return living;
    }
    // Spread from the stones that touch an Empty point through linked stones of the side.
    for (;;) {
        const PointSet grown = living | (neighboursOf(living) & stones);
        if (grown == living) {
            return living;
        }
        living = grown;
    }
}

// The stones of `side` in groups without a liberty.
inline PointSet stonesWithoutLiberty(std::int32_t side) {
    return pointsHolding(side) & ~stonesWithLiberty(side);
}

// Counts the stones of `side` in groups without a liberty and treats them as `mode` says. The
// marks end set on exactly the stones of `side` in groups with a liberty.
int resolveCaptures(std::int32_t side, std::int32_t mode);

inline int countCapturableOpponents(std::int32_t side) {
    return resolveCaptures(opponentOf(side), CountOnly);
}

// Whether a walk through stones of S from `point` reaches a point with a liberty. The caller
// clears the marks first; the walk marks what it visits and the O stones around them.
bool sideGroupHasLiberty(int point);

// pointsLinked on the neighbour sets.
inline bool areLinked(int point, int other) {
    return other >= 0 && (analysisSets.neighbours[point] & pointBit(other)) != 0;
}
// True for a negative point; otherwise whether three or four linked points hold O.
bool hemmedByOpponent(int point);
bool hasFriendlyNeighbour(int point);
// False for a negative point; otherwise whether a linked point holds O, counting marked ones only
// when `includeMarked` is set.
bool hasOpponentNeighbour(int point, bool includeMarked);
