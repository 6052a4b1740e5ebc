// A position's value with the side to move, as the solve stores it: a draw, or a win or a loss in
// a number of plies (odd for a win, even for a loss: the winner makes the last move).
#pragma once

#include "solve/position_index.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

using PositionValue = std::uint16_t;
constexpr PositionValue DrawValue = 0;       // also "not decided yet" while a class is solved
constexpr PositionValue NoPosition = 0xFFFF; // a twin slot, or a mover's group without an Empty neighbour
constexpr int NoPlies = -1;

constexpr PositionValue valueIn(int plies) {
    return static_cast<PositionValue>(plies + 1);
}
constexpr bool isDecided(PositionValue v) {
    return v != DrawValue && v != NoPosition;
}
constexpr int pliesOf(PositionValue v) {
    return static_cast<int>(v) - 1;
}
constexpr bool isWin(PositionValue v) {
    return isDecided(v) && (pliesOf(v) & 1) == 1;
}
constexpr bool isLoss(PositionValue v) {
    return isDecided(v) && (pliesOf(v) & 1) == 0;
}

// The values of every class, one or two bytes a slot (two: little-endian, as in memory here); a
// class without data is not held.
struct TableView {
    int bytesPerValue = 2;
    const std::uint8_t* classData[ClassCount] = {};

    PositionValue at(int materialClass, std::size_t slot) const {
        const std::uint8_t* data = classData[materialClass];
        if (bytesPerValue == 1) {
            const std::uint8_t v = data[slot];
            return v == 0xFF ? NoPosition : v;
        }
        std::uint16_t v;
        std::memcpy(&v, data + 2 * slot, 2);
        return v;
    }
    bool holds(int moverStones, int otherStones) const {
        return moverStones >= FewestSolved && moverStones <= MaxStones && otherStones >= FewestSolved &&
               otherStones <= MaxStones && classData[classOf(moverStones, otherStones)] != nullptr;
    }
    // The reader's form of a look-up (values in memory are not damaged).
    bool value(PointSet mover, PointSet other, PositionValue& v, std::string& error) const;
};

static_assert(std::endian::native == std::endian::little, "the table's two-byte values are little-endian");

// The value of the position with `mover` to move, from the table (both sides 3 to 6 stones).
inline PositionValue lookUp(const TableView& table, PointSet mover, PointSet other) {
    const Canonical c = canonicalise(pointSetTables(), positionIndex(), mover, other);
    return table.at(c.materialClass, c.slot);
}

inline bool TableView::value(PointSet mover, PointSet other, PositionValue& v, std::string&) const {
    v = lookUp(*this, mover, other);
    return true;
}

// What a move leads to, for the side to move after it: a position of the table, or the end.
struct ChildValue {
    PositionValue value;
    bool ended; // the other side is left with fewer than three stones: a loss in 0 for it
};

inline ChildValue childValue(const TableView& table, const SetSlide& s) {
    if (tooFewStones(stoneCount(s.other))) {
        return {valueIn(0), true};
    }
    return {lookUp(table, s.other, s.mover), false};
}

// Calls visit(from, to, slide) for every move of `mover`, in rising order of from, then to.
template <typename Visit>
void forEachMove(const PointSetTables& t, PointSet mover, PointSet other, Visit&& visit) {
    const PointSet empty = AllPoints & ~(mover | other);
    for (PointSet stones = mover; stones != 0; stones &= stones - 1) {
        const int from = lowestPoint(stones);
        for (PointSet targets = t.links[from] & empty; targets != 0; targets &= targets - 1) {
            const int to = lowestPoint(targets);
            visit(from, to, slideStone(t, mover, other, from, to));
        }
    }
}
