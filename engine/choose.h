// One computer move by the game's own chooser, over the query's position and state.
#pragma once

#include "game/board.h"

#include <cstdint>

struct ChooseQuery {
    std::int32_t states[PointCount]; // Black, White or Empty; Black is to move
    std::int32_t level;              // 1 Novice, 2 or more a search to that depth
    std::int32_t lastFrom;
    std::int32_t lastTo;
    std::int32_t count; // the computer's move count, this move counted
    std::uint32_t tick; // what the opening reply seeds srand with
};

struct ChooseAnswer {
    bool moved; // false: Black has no move
    int from;
    int to;
    bool searched; // the search chose it (not Novice, not an opening reply)
    std::int32_t score;
    std::int32_t depth;
    std::uint64_t nodes;
};

// Once per run, as the main window does at its creation.
void prepareEngine();
ChooseAnswer chooseMove(const ChooseQuery& query);
