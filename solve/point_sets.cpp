#include "solve/point_sets.h"

#include "game/rules.h"

namespace {

// Extends the map point by point; a point may only go where its lines to the points already
// placed, and its missing lines, go too.
void extend(std::int8_t map[PointCount], bool used[PointCount], int point, std::int8_t maps[][PointCount],
            int capacity, int& found) {
    if (point == PointCount) {
        if (found < capacity) {
            for (int p = 0; p < PointCount; ++p) {
                maps[found][p] = map[p];
            }
        }
        ++found;
        return;
    }
    for (int image = 0; image < PointCount; ++image) {
        if (used[image]) {
            continue;
        }
        bool fits = true;
        for (int placed = 0; placed < point && fits; ++placed) {
            fits = pointsLinked(point, placed) == pointsLinked(image, map[placed]);
        }
        int degree = 0;
        int imageDegree = 0;
        for (int slot = 0; slot < LinkSlots; ++slot) {
            degree += board[point].links[slot] >= 0;
            imageDegree += board[image].links[slot] >= 0;
        }
        if (!fits || degree != imageDegree) {
            continue;
        }
        map[point] = static_cast<std::int8_t>(image);
        used[image] = true;
        extend(map, used, point + 1, maps, capacity, found);
        used[image] = false;
    }
}

PointSetTables buildTables() {
    PointSetTables t{};
    for (int p = 0; p < PointCount; ++p) {
        for (int link : board[p].links) {
            if (link >= 0) {
                t.links[p] |= PointSet{1} << link;
            }
        }
    }
    const int found = findSymmetries(t.symmetry, SymmetryCount);
    // The set maps below take eight; a board with another count would need another index.
    if (found != SymmetryCount) {
        __builtin_trap();
    }
    for (int piece = 0; piece < 3; ++piece) {
        for (int bits = 0; bits < 128; ++bits) {
            for (int b = 0; b < 7; ++b) {
                const int p = piece * 7 + b;
                if ((bits >> b & 1) == 0) {
                    continue;
                }
                t.linkPieces[piece][bits] |= t.links[p];
                for (int s = 0; s < SymmetryCount; ++s) {
                    t.symmetryPieces[s][piece][bits] |= PointSet{1} << t.symmetry[s][p];
                }
            }
        }
    }
    return t;
}

} // namespace

int findSymmetries(std::int8_t maps[][PointCount], int capacity) {
    std::int8_t map[PointCount] = {};
    bool used[PointCount] = {};
    int found = 0;
    extend(map, used, 0, maps, capacity, found);
    return found;
}

const PointSetTables& pointSetTables() {
    static const PointSetTables tables = buildTables();
    return tables;
}
