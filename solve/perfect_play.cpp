#include "solve/perfect_play.h"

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

bool inTable(int stones) {
    return stones >= FewestSolved && stones <= MaxStones;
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

bool probePosition(const TableView& table, const Position& position, ProbeResult& result,
                   std::string& error) {
    const std::int32_t side = position.sideToMove;
    const PointSet mover = stonesOf(position.states, side);
    const PointSet other = stonesOf(position.states, opponentOf(side));
    if (!inTable(stoneCount(mover)) || !inTable(stoneCount(other))) {
        error = "the table holds positions with 3 to 6 stones a side";
        return false;
    }
    if (surroundedStones(position.states, side) != 0) {
        error = "the side to move has a group without an Empty neighbour, which no game reaches";
        return false;
    }
    result.value = lookUp(table, mover, other);
    Slide slides[MostSlides];
    result.moveCount = legalSlides(position.states, side, slides);
    for (int i = 0; i < result.moveCount; ++i) {
        // The game's own move, then the table's value of what it leaves.
        Position after = position;
        const MoveOutcome outcome = playMoveOn(after, slides[i].from, slides[i].to);
        const PositionValue value = outcome.gameOver
                                        ? valueIn(0)
                                        : lookUp(table, stonesOf(after.states, after.sideToMove),
                                                 stonesOf(after.states, opponentOf(after.sideToMove)));
        result.moves[i] = {slides[i].from, slides[i].to, value};
    }
    std::stable_sort(
        result.moves, result.moves + result.moveCount,
        [](const MoveValue& a, const MoveValue& b) { return moveRank(a.value) < moveRank(b.value); });
    return true;
}

int perfectChoice(const TableView& table, const Position& position, const ProbeResult& result,
                  std::uint64_t draw) {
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
