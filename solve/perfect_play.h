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

class TableFile;

// `Table` is a TableFile (solve/table_file.h) or values in memory (a TableView). False with the
// reason in `error` when the table does not hold the position (a side with fewer than three or
// more stones than the table holds, or a group without an Empty neighbour: of the side to move,
// or of the side that moved last, which no move leaves), or when the part of the table read is
// damaged (the reason then begins "the table is damaged").
template <typename Table>
bool probePosition(const Table& table, const Position& position, ProbeResult& result, std::string& error);

// The move a perfect player makes: the quickest win, or the slowest loss, or a move that keeps
// the draw and leaves the other side the largest share of replies that lose; among equals the one
// `draw` picks. An index into result.moves, -1 when the side to move has no move.
template <typename Table>
int perfectChoice(const Table& table, const Position& position, const ProbeResult& result, std::uint64_t draw);

// The position with `mover`'s stones as `side`'s, `side` to move.
Position positionFromSets(PointSet mover, PointSet other, std::int32_t side);

// "win 23", "loss 40", "draw".
std::string valueText(PositionValue value);
