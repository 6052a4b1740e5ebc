// The board's points as bit sets, and the rules' fast form over them: the solver's inner loops
// slide and capture on whole sets at once. The form is checked against the game's own move on
// random positions (tests/solve).
#pragma once

#include "game/board.h"

#include <array>
#include <cstdint>

using PointSet = std::uint32_t; // bit p: point p
constexpr PointSet AllPoints = (PointSet{1} << PointCount) - 1;
constexpr int SymmetryCount = 8;

struct PointSetTables {
    PointSet links[PointCount]; // each point's linked points, from board[p].links
    // A set's linked points, the set itself not removed: three 7-point pieces looked up and joined.
    PointSet linkPieces[3][128];
    // The board's symmetries (found from the link table) as point maps, and as set maps by pieces.
    std::int8_t symmetry[SymmetryCount][PointCount];
    PointSet symmetryPieces[SymmetryCount][3][128];
};

// Built once, on first use, from the live board's link table.
const PointSetTables& pointSetTables();

// Every permutation of the points that maps lines to lines exactly; the board has eight.
// Written into `maps` (at most `capacity`); the count found is returned.
int findSymmetries(std::int8_t maps[][PointCount], int capacity);

inline PointSet linkedPoints(const PointSetTables& t, PointSet set) {
    return t.linkPieces[0][set & 127] | t.linkPieces[1][(set >> 7) & 127] |
           t.linkPieces[2][(set >> 14) & 127];
}

inline PointSet mapSet(const PointSetTables& t, int symmetry, PointSet set) {
    const auto& pieces = t.symmetryPieces[symmetry];
    return pieces[0][set & 127] | pieces[1][(set >> 7) & 127] | pieces[2][(set >> 14) & 127];
}

// The stones of `side` in groups that touch an Empty point of `empty`.
inline PointSet breathingStones(const PointSetTables& t, PointSet side, PointSet empty) {
    PointSet reached = side & linkedPoints(t, empty);
    for (;;) {
        const PointSet grown = reached | (side & linkedPoints(t, reached));
        if (grown == reached) {
            return reached;
        }
        reached = grown;
    }
}

// Every group of `side` has an Empty neighbour: true of the side to move in any position of play.
inline bool allGroupsBreathe(const PointSetTables& t, PointSet side, PointSet other) {
    return breathingStones(t, side, AllPoints & ~(side | other)) == side;
}

struct SetSlide {
    PointSet mover;    // the mover's stones after the slide
    PointSet other;    // the other side's stones left after its groups without an Empty neighbour came off
    PointSet captured; // the stones that came off
};

// The move from `from` to `to` (a stone of `mover` to a linked Empty point) and its captures.
inline SetSlide slideStone(const PointSetTables& t, PointSet mover, PointSet other, int from, int to) {
    SetSlide s;
    s.mover = (mover & ~(PointSet{1} << from)) | (PointSet{1} << to);
    const PointSet kept = breathingStones(t, other, AllPoints & ~(s.mover | other));
    s.other = kept;
    s.captured = other & ~kept;
    return s;
}

// The points that hold a stone of `side`.
inline PointSet stonesOf(const std::int32_t states[PointCount], std::int32_t side) {
    PointSet set = 0;
    for (int p = 0; p < PointCount; ++p) {
        set |= PointSet{states[p] == side} << p;
    }
    return set;
}

inline int stoneCount(PointSet set) {
    return __builtin_popcount(set);
}

inline int lowestPoint(PointSet set) {
    return __builtin_ctz(set);
}
