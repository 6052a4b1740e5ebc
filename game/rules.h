// The rules over a position held apart from the live board: what a legal slide is, which stones
// a move takes off, and who has won. The live board's moves, the engine, the worker and the solver
// all decide by these.
#pragma once

#include "game/board.h"

#include <cstdint>

// The winner field's "nobody yet", and the side to move before the first game.
constexpr std::int32_t NoSide = 3;

// A side left with fewer stones than this loses.
constexpr int FewestStones = 3;
constexpr bool tooFewStones(int stones) {
    return stones < FewestStones;
}

struct Position {
    std::int32_t states[PointCount]; // Black, White or Empty
    std::int32_t sideToMove;
};

// White's start: 0, 9, 13, 14, 18, 20; Black's: 3, 11, 15, 16, 17, 19; White to move.
Position startPosition();

struct Slide {
    int from;
    int to;
};

// Every slide has at most four links from each of at most 21 stones.
constexpr int MostSlides = PointCount * LinkSlots;

// Whether `to` is one of `from`'s links on the board.
bool pointsLinked(int from, int to);

// What keeps `side` from sliding its stone on `from` to `to`, the first in this order: a point
// off the board, no stone of `side` on `from`, `to` not Empty, the two not linked.
enum class SlideFault { None, OffBoard, NoStone, NotEmpty, NotLinked };
SlideFault slideFault(const std::int32_t states[PointCount], std::int32_t side, int from, int to);

inline bool isLegalSlide(const std::int32_t states[PointCount], std::int32_t side, int from, int to) {
    return slideFault(states, side, from, to) == SlideFault::None;
}

// The legal slides of `side`, in the order of the stones and of their links; returns how many.
int legalSlides(const std::int32_t states[PointCount], std::int32_t side, Slide slides[MostSlides]);

bool hasLegalSlide(const std::int32_t states[PointCount], std::int32_t side);

// The game's end by material: White's count is looked at first, so White loses when both sides
// are short. NoSide while both have enough.
std::int32_t winnerByStones(int whiteStones, int blackStones);

// The stones of `side` in groups (stones of one colour joined through links) that touch no Empty
// point: bit p set for the stone on point p.
std::uint32_t surroundedStones(const std::int32_t states[PointCount], std::int32_t side);

struct MoveOutcome {
    std::uint32_t captured = 0; // bit p set: the stone on point p was taken off
    int capturedCount = 0;
    int whiteStones = 0;
    int blackStones = 0;
    std::int32_t winner = NoSide;
    bool gameOver = false;
};

// A legal slide of the side to move (the caller checks it with isLegalSlide): the stone goes to
// `to`, the other side is to move, its surrounded groups come off, and a side left with fewer
// than FewestStones stones loses.
MoveOutcome playMoveOn(Position& position, int from, int to);
