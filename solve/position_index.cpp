#include "solve/position_index.h"

namespace {

PositionIndex buildIndex() {
    PositionIndex x{};
    for (int n = 0; n <= PointCount; ++n) {
        x.choose[n][0] = 1;
        for (int k = 1; k <= MaxStones; ++k) {
            x.choose[n][k] = n == 0 ? 0 : x.choose[n - 1][k - 1] + x.choose[n - 1][k];
        }
    }
    const PointSetTables& t = pointSetTables();
    for (int m = FewestSolved; m <= MaxStones; ++m) {
        x.moverSlot[m].assign(x.choose[PointCount][m], -1);
        // Sets of m points in rising colex order: the next set of the same size each time.
        for (PointSet set = (PointSet{1} << m) - 1; set <= AllPoints;) {
            bool least = true;
            for (int s = 1; s < SymmetryCount && least; ++s) {
                least = mapSet(t, s, set) >= set;
            }
            if (least) {
                x.moverSlot[m][colexRank(x, set)] = static_cast<std::int32_t>(x.moverSets[m].size());
                x.moverSets[m].push_back(set);
            }
            const PointSet low = set & -set;
            const PointSet ripple = set + low;
            set = ripple | (((set ^ ripple) >> 2) / low);
        }
    }
    for (int c = 0; c < ClassCount; ++c) {
        const int m = moverStonesOf(c);
        x.classSize[c] = x.moverSets[m].size() * std::size_t{x.choose[PointCount - m][otherStonesOf(c)]};
    }
    return x;
}

} // namespace

const PositionIndex& positionIndex() {
    static const PositionIndex index = buildIndex();
    return index;
}

void slotPosition(const PositionIndex& x, int materialClass, std::size_t slot, PointSet& mover,
                  PointSet& other) {
    const int m = moverStonesOf(materialClass);
    const int o = otherStonesOf(materialClass);
    const std::uint32_t placements = x.choose[PointCount - m][o];
    mover = x.moverSets[m][slot / placements];
    auto rank = static_cast<std::uint32_t>(slot % placements);
    // Colex unranking, then the squeezed points spread back over the free ones.
    PointSet squeezed = 0;
    int top = PointCount - m;
    for (int k = o; k >= 1; --k) {
        int c = top - 1;
        while (x.choose[c][k] > rank) {
            --c;
        }
        rank -= x.choose[c][k];
        squeezed |= PointSet{1} << c;
        top = c;
    }
    other = 0;
    int free = 0;
    for (int p = 0; p < PointCount; ++p) {
        if ((mover >> p & 1) == 0) {
            if (squeezed >> free & 1) {
                other |= PointSet{1} << p;
            }
            ++free;
        }
    }
}
