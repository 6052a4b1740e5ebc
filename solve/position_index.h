// Where a position lives in the table: its material class (the mover's and the other side's stone
// counts, 3 to 6 each) and a dense rank of its two point sets, the board's symmetries taken out.
// A class lists the mover's point sets that are the least of their images (by the sets' bits),
// and for each of them every placement of the other side's stones on the remaining points; a
// slot whose other side is not the least of the images that keep the mover's set is a twin of
// another slot and holds no position.
#pragma once

#include "game/rules.h"
#include "solve/point_sets.h"

#include <cstdint>
#include <vector>

constexpr int MaxStones = 6;
constexpr int FewestSolved = FewestStones; // fewer has lost
constexpr int StoneCounts = MaxStones - FewestSolved + 1;
constexpr int ClassCount = StoneCounts * StoneCounts;

constexpr int classOf(int moverStones, int otherStones) {
    return (moverStones - FewestSolved) * StoneCounts + (otherStones - FewestSolved);
}
constexpr int moverStonesOf(int materialClass) {
    return materialClass / StoneCounts + FewestSolved;
}
constexpr int otherStonesOf(int materialClass) {
    return materialClass % StoneCounts + FewestSolved;
}

struct PositionIndex {
    std::uint32_t choose[PointCount + 1][MaxStones + 1];
    // Per mover stone count: the least sets of their orbits, in rising colex rank, and the slot of
    // each set's colex rank among them (-1: not the least of its images).
    std::vector<PointSet> moverSets[MaxStones + 1];
    std::vector<std::int32_t> moverSlot[MaxStones + 1];
    std::size_t classSize[ClassCount];
};

const PositionIndex& positionIndex();

// The colex rank of a set among the sets of its size on `n` points.
inline std::uint32_t colexRank(const PositionIndex& x, PointSet set) {
    std::uint32_t rank = 0;
    for (int i = 1; set != 0; ++i, set &= set - 1) {
        rank += x.choose[lowestPoint(set)][i];
    }
    return rank;
}

// The other side's stones as a set over the points the mover leaves free, numbered upward.
inline PointSet squeeze(PointSet other, PointSet mover) {
    PointSet squeezed = 0;
    for (PointSet rest = other; rest != 0; rest &= rest - 1) {
        const PointSet below = (rest & -rest) - 1;
        squeezed |= PointSet{1} << (lowestPoint(rest) - stoneCount(mover & below));
    }
    return squeezed;
}

struct Canonical {
    int materialClass;
    std::size_t slot;
    int stabiliser; // how many of the symmetries map the position onto itself (1, 2, 4 or 8)
};

// The position with `mover` to move and `other` not, each with 3 to 6 stones.
inline Canonical canonicalise(const PointSetTables& t, const PositionIndex& x, PointSet mover,
                              PointSet other) {
    PointSet least = mapSet(t, 0, mover);
    PointSet leastOther = other;
    int stabiliser = 1;
    for (int s = 1; s < SymmetryCount; ++s) {
        const PointSet image = mapSet(t, s, mover);
        if (image > least) {
            continue;
        }
        const PointSet imageOther = mapSet(t, s, other);
        if (image < least || imageOther < leastOther) {
            least = image;
            leastOther = imageOther;
            stabiliser = 1;
        } else if (imageOther == leastOther) {
            ++stabiliser;
        }
    }
    const int m = stoneCount(mover);
    const int o = stoneCount(other);
    const std::uint32_t otherPlacements = x.choose[PointCount - m][o];
    const std::int32_t moverSlot = x.moverSlot[m][colexRank(x, least)];
    return {classOf(m, o),
            static_cast<std::size_t>(moverSlot) * otherPlacements + colexRank(x, squeeze(leastOther, least)),
            stabiliser};
}

// The point sets of a slot (which may be a twin that holds no position).
void slotPosition(const PositionIndex& x, int materialClass, std::size_t slot, PointSet& mover,
                  PointSet& other);
