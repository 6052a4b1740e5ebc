// The computer's move over a position held apart: the level's chooser, given the position and
// what the computer player keeps between its moves. Neither reads nor writes the live game.
#pragma once

#include "game/rules.h"

#include <cstdint>

struct OpponentState {
    std::int32_t level;     // 1 Novice, 2 or more a search to that depth
    std::int32_t lastFrom;  // the computer's previous move, -1 -1 for none
    std::int32_t lastTo;
    std::int32_t moveCount; // the computer's moves, this one counted
    std::uint32_t tick;     // what the opening reply seeds srand with
};

struct ComputerMove {
    bool moved; // false: the side to move has no move, or a stop request cut the search short
    int from;
    int to;
};

// Whether from-to undoes the computer's previous move.
constexpr bool reversesLastComputerMove(const OpponentState& state, int from, int to) {
    return to == state.lastFrom && from == state.lastTo;
}

// Novice below level 2, the search from it.
ComputerMove chooseComputerMove(const Position& position, const OpponentState& state);
