// A position held apart from the live board, as the state of each point: what the engine's
// protocol reads and what the tests generate.
#pragma once

#include "game/board.h"

#include <cstdint>

// Whether `side` has a stone next to an empty point (the board's lines, not its states, decide).
inline bool hasMove(const std::int32_t states[PointCount], std::int32_t side) {
    for (int p = 0; p < PointCount; ++p) {
        if (states[p] != side) {
            continue;
        }
        for (int link : board[p].links) {
            if (link >= 0 && states[link] == Empty) {
                return true;
            }
        }
    }
    return false;
}
