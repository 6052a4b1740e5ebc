#include "game/rules.h"

#include <initializer_list>

Position startPosition() {
    Position position;
    for (std::int32_t& state : position.states) {
        state = Empty;
    }
    for (int p : {3, 11, 15, 16, 17, 19}) {
        position.states[p] = Black;
    }
    for (int p : {0, 9, 13, 14, 18, 20}) {
        position.states[p] = White;
    }
    position.sideToMove = White;
    return position;
}

bool pointsLinked(int from, int to) {
    if (to < 0) {
        return false; // a slot without a neighbour holds -1
    }
    for (int link : board[from].links) {
        if (link == to) {
            return true;
        }
    }
    return false;
}

SlideFault slideFault(const std::int32_t states[PointCount], std::int32_t side, int from, int to) {
    if (from < 0 || from >= PointCount || to < 0 || to >= PointCount) {
        return SlideFault::OffBoard;
    }
    if (states[from] != side) {
        return SlideFault::NoStone;
    }
    if (states[to] != Empty) {
        return SlideFault::NotEmpty;
    }
    return pointsLinked(from, to) ? SlideFault::None : SlideFault::NotLinked;
}

int legalSlides(const std::int32_t states[PointCount], std::int32_t side, Slide slides[MostSlides]) {
    int count = 0;
    for (int p = 0; p < PointCount; ++p) {
        if (states[p] != side) {
            continue;
        }
        for (int link : board[p].links) {
            if (link >= 0 && states[link] == Empty) {
                slides[count++] = {p, link};
            }
        }
    }
    return count;
}

bool hasLegalSlide(const std::int32_t states[PointCount], std::int32_t side) {
    Slide slides[MostSlides];
    return legalSlides(states, side, slides) > 0;
}

std::int32_t winnerByStones(int whiteStones, int blackStones) {
    if (tooFewStones(whiteStones)) {
        return Black;
    }
    if (tooFewStones(blackStones)) {
        return White;
    }
    return NoSide;
}

std::uint32_t surroundedStones(const std::int32_t states[PointCount], std::int32_t side) {
    // Flood out from every stone that touches an Empty point; what the flood never reaches is
    // surrounded.
    std::uint32_t live = 0;
    int pending[PointCount];
    int top = 0;
    for (int p = 0; p < PointCount; ++p) {
        if (states[p] != side) {
            continue;
        }
        for (int link : board[p].links) {
            if (link >= 0 && states[link] == Empty) {
                live |= 1u << p;
                pending[top++] = p;
                break;
            }
        }
    }
    while (top > 0) {
        const int p = pending[--top];
        for (int link : board[p].links) {
            if (link >= 0 && states[link] == side && !(live & (1u << link))) {
                live |= 1u << link;
                pending[top++] = link;
            }
        }
    }
    std::uint32_t stones = 0;
    for (int p = 0; p < PointCount; ++p) {
        stones |= static_cast<std::uint32_t>(states[p] == side) << p;
    }
    return stones & ~live;
}

MoveOutcome playMoveOn(Position& position, int from, int to) {
    std::int32_t* states = position.states;
    states[to] = position.sideToMove;
    states[from] = Empty;
    position.sideToMove = opponentOf(position.sideToMove);
    MoveOutcome outcome;
    outcome.captured = surroundedStones(states, position.sideToMove);
    for (int p = 0; p < PointCount; ++p) {
        if (outcome.captured & (1u << p)) {
            states[p] = Empty;
            ++outcome.capturedCount;
        }
        outcome.whiteStones += states[p] == White;
        outcome.blackStones += states[p] == Black;
    }
    outcome.winner = winnerByStones(outcome.whiteStones, outcome.blackStones);
    outcome.gameOver = outcome.winner != NoSide;
    return outcome;
}
