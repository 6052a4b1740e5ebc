#include "solve/perfect_play.h"

#include "solve/table_file.h"

#include <algorithm>

namespace {

// Smaller is better for the side that chooses the move.
int moveRank(PositionValue childValue) {
    if (isLoss(childValue)) {
        return pliesOf(childValue);
    }
    if (!isDecided(childValue)) {
        return 1 << 20;
    }
    return (2 << 20) - pliesOf(childValue);
}

template <typename Table> bool valueOf(const Table& table, const Position& p, PositionValue& v, std::string& error) {
    return table.value(stonesOf(p.states, p.sideToMove), stonesOf(p.states, opponentOf(p.sideToMove)), v, error);
}

} // namespace

Position positionFromSets(PointSet mover, PointSet other, std::int32_t side) {
    Position position{};
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = (mover >> p & 1) ? side : (other >> p & 1) ? opponentOf(side) : Empty;
    }
    position.sideToMove = side;
    return position;
}

std::string valueText(PositionValue value) {
    if (!isDecided(value)) {
        return "draw";
    }
    return std::string(isWin(value) ? "win " : "loss ") + std::to_string(pliesOf(value));
}

template <typename Table>
bool probePosition(const Table& table, const Position& position, ProbeResult& result, std::string& error) {
    const std::int32_t side = position.sideToMove;
    const int mover = stoneCount(stonesOf(position.states, side));
    const int other = stoneCount(stonesOf(position.states, opponentOf(side)));
    // A move without a capture leads to the swapped class: the table holds both or neither.
    if (!table.holds(mover, other) || !table.holds(other, mover)) {
        error = "the table holds no positions of " + std::to_string(mover) + " against " + std::to_string(other) +
                " stones";
        return false;
    }
    if (surroundedStones(position.states, side) != 0) {
        error = "the side to move has a group without an Empty neighbour, which no game reaches";
        return false;
    }
    if (surroundedStones(position.states, opponentOf(side)) != 0) {
        error = "the side that moved last has a group without an Empty neighbour, which no move leaves";
        return false;
    }
    if (!valueOf(table, position, result.value, error)) {
        return false;
    }
    Slide slides[MostSlides];
    result.moveCount = legalSlides(position.states, side, slides);
    for (int i = 0; i < result.moveCount; ++i) {
        // The game's own move, then the table's value of what it leaves.
        Position after = position;
        PositionValue value = valueIn(0);
        if (!playMoveOn(after, slides[i].from, slides[i].to).gameOver && !valueOf(table, after, value, error)) {
            return false;
        }
        result.moves[i] = {slides[i].from, slides[i].to, value};
    }
    std::stable_sort(
        result.moves, result.moves + result.moveCount,
        [](const MoveValue& a, const MoveValue& b) { return moveRank(a.value) < moveRank(b.value); });
    return true;
}

template <typename Table>
int perfectChoice(const Table& table, const Position& position, const ProbeResult& result, std::uint64_t draw) {
    if (result.moveCount == 0) {
        return -1;
    }
    int equals = 1;
    while (equals < result.moveCount &&
           moveRank(result.moves[equals].value) == moveRank(result.moves[0].value)) {
        ++equals;
    }
    if (isDecided(result.moves[0].value)) {
        return static_cast<int>(draw % static_cast<std::uint64_t>(equals));
    }
    // Among the drawing moves, the one whose replies lose most often: a draw played with a purpose.
    int best[MostSlides];
    int bestCount = 0;
    long bestTraps = -1;
    long bestReplies = 1;
    for (int i = 0; i < equals; ++i) {
        Position after = position;
        playMoveOn(after, result.moves[i].from, result.moves[i].to);
        ProbeResult replies;
        std::string error;
        long traps = 0;
        long count = 1;
        if (probePosition(table, after, replies, error) && replies.moveCount > 0) {
            count = replies.moveCount;
            for (int k = 0; k < replies.moveCount; ++k) {
                traps += isWin(replies.moves[k].value);
            }
        }
        // traps / count against bestTraps / bestReplies, in whole numbers.
        if (bestTraps < 0 || traps * bestReplies > bestTraps * count) {
            bestCount = 0;
            bestTraps = traps;
            bestReplies = count;
            best[bestCount++] = i;
        } else if (traps * bestReplies == bestTraps * count) {
            best[bestCount++] = i;
        }
    }
    return best[static_cast<int>(draw % static_cast<std::uint64_t>(bestCount))];
}

template bool probePosition(const TableView&, const Position&, ProbeResult&, std::string&);
template bool probePosition(const TableFile&, const Position&, ProbeResult&, std::string&);
template int perfectChoice(const TableView&, const Position&, const ProbeResult&, std::uint64_t);
template int perfectChoice(const TableFile&, const Position&, const ProbeResult&, std::uint64_t);
