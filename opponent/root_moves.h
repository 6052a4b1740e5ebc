// The moves at the root of the search with the scores the latest iteration gave them.
#pragma once

#include <cstdint>

struct RootMove {
    std::int32_t from;
    std::int32_t to;
    std::int32_t score;
};

// A side has at most six stones, and six stones have at most 22 moves on this board.
constexpr int RootMoveCapacity = 22;

struct RootMoveList {
    RootMove moves[RootMoveCapacity];
    std::int32_t count;
    std::int32_t lastWritten; // -1 when none has been written since the last reset or rewind
    std::uint8_t replay;      // set: the next iteration takes its root moves from the list
};

extern RootMoveList rootMoves;

void resetRootMoves();
// Writes the entry after lastWritten; appends unless keepCount. A write past the capacity is
// dropped.
void recordRootMove(std::int32_t from, std::int32_t to, std::int32_t score, bool keepCount);
// The entry at index, or null.
const RootMove* rootMoveAt(int index);
// The entry after index when there is one and either force is set or it scores the same, or null.
const RootMove* nextRootMove(int index, bool force);
void swapRootMoves(int i, int j);
// Best first, by a selection sort that takes the nearest of equal scores: not a stable sort.
void sortRootMoves();
