// The table put to use: a position's value and every move's, and the perfect player's choice.
#pragma once

#include "game/rules.h"
#include "solve/position_value.h"

#include <cstdint>
#include <string>

struct MoveValue {
    int from;
    int to;
    PositionValue value; // of the position the move leads to, for the side then to move
};

struct ProbeResult {
    PositionValue value; // the position's, for the side to move
    int moveCount;
    MoveValue moves[MostSlides]; // best first for the side to move
};

// False with the reason in `error` when the table does not hold the position: a side with fewer
// than three or more than six stones, or a side to move with a group without an Empty neighbour
// (which no game reaches).
bool probePosition(const TableView& table, const Position& position, ProbeResult& result, std::string& error);

// The move a perfect player makes: the quickest win, or the slowest loss, or a move that keeps
// the draw and leaves the other side the largest share of replies that lose; among equals the one
// `draw` picks. An index into result.moves, -1 when the side to move has no move.
int perfectChoice(const TableView& table, const Position& position, const ProbeResult& result,
                  std::uint64_t draw);

// The position with `mover`'s stones as `side`'s, `side` to move.
Position positionFromSets(PointSet mover, PointSet other, std::int32_t side);

// "win 23", "loss 40", "draw".
std::string valueText(PositionValue value);
