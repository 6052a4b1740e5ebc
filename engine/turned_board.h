// The board turned top to bottom: the graph maps onto itself, so a position with White to move,
// turned and with its colours exchanged, is an ordinary position with Black to move.
#pragma once

#include "game/board.h"

#include <cstdint>

// The point each point lands on when the board is turned; turning twice gives the point back.
constexpr int turnedPoint[PointCount] = {3, 1,  2,  0,  4,  6,  5,  7,  8,  11, 10,
                                         9, 12, 15, 16, 13, 14, 18, 17, 20, 19};

// `turned` gets the position turned over with Black and White exchanged.
inline void turnPosition(const std::int32_t states[PointCount], std::int32_t turned[PointCount]) {
    for (int p = 0; p < PointCount; ++p) {
        const std::int32_t s = states[p];
        turned[turnedPoint[p]] = s == Black ? White : s == White ? Black : s;
    }
}

// A point that is -1 (no move) stays -1.
constexpr int turnPoint(int point) {
    return point < 0 ? point : turnedPoint[point];
}

// The position as the choosers take it, Black to move: turned over when `side` is White.
inline void asBlackToMove(const std::int32_t states[PointCount], std::int32_t side,
                          std::int32_t out[PointCount]) {
    if (side == White) {
        turnPosition(states, out);
    } else {
        for (int p = 0; p < PointCount; ++p) {
            out[p] = states[p];
        }
    }
}
