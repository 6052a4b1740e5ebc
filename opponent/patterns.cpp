#include "opponent/patterns.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr ZoneShape makeZone(std::initializer_list<int> points,
                             std::initializer_list<std::pair<int, int>> exits) {
    ZoneShape shape{};
    for (int p : points) {
        shape.points[shape.pointCount++] = p;
        shape.pointSet |= pointBit(p);
    }
    for (auto [inner, outer] : exits) {
        shape.exits[shape.exitCount][0] = inner;
        shape.exits[shape.exitCount][1] = outer;
        shape.exitSets[shape.exitCount] = pointBit(inner) | pointBit(outer);
        shape.exitEnds |= pointBit(inner) | pointBit(outer);
        ++shape.exitCount;
    }
    return shape;
}

struct Spoke {
    int inner;
    int middle;
};

// In the order singleOpenSpoke examines them: up, right, left, down.
constexpr Spoke spokes[4] = {{5, 9}, {7, 12}, {8, 10}, {6, 11}};

bool holdsSpoke(std::int32_t side, const Spoke& spoke) {
    return (pointsHolding(side) & (pointBit(spoke.inner) | pointBit(spoke.middle))) != 0;
}

} // namespace

const ZoneShape zones[ZoneCount] = {
    makeZone({0, 13, 14, 9}, {{9, 5}, {13, 20}, {14, 18}}),
    makeZone({1, 18, 10, 17}, {{10, 8}, {17, 16}, {18, 14}}),
    makeZone({2, 20, 12, 19}, {{20, 13}, {12, 7}, {19, 15}}),
    makeZone({3, 11, 15, 16}, {{11, 6}, {15, 19}, {16, 17}}),
    makeZone({4, 5, 6, 7, 8}, {{5, 9}, {6, 11}, {7, 12}, {8, 10}}),
};

bool holdsAllSpokes(std::int32_t side) {
    for (const Spoke& spoke : spokes) {
        if (!holdsSpoke(side, spoke)) {
            return false;
        }
    }
    return true;
}

int singleOpenSpoke(std::int32_t side) {
    int candidate = -1;
    for (const Spoke& spoke : spokes) {
        if (!holdsSpoke(side, spoke)) {
            if (candidate != -1) {
                return -1;
            }
            candidate = spoke.middle;
        }
    }
    return candidate;
}

int sealedZone(int point, bool anywhere, std::int32_t side) {
    const PointSet at = point >= 0 && point < PointCount ? pointBit(point) : 0;
    for (int z = 0; z < ZoneCount; ++z) {
        if ((anywhere || (zones[z].exitEnds & at) != 0) && sealsZone(side, z)) {
            return z;
        }
    }
    return -1;
}

bool reachesZoneCore(int from, int to, int zone) {
    if (zone < 0) {
        return false;
    }
    if (zone < CentreZone) {
        return to == zone;
    }
    return to == 4 || (to >= 5 && to <= 8 && from >= 9 && from <= 12);
}

bool stepsOutToSpoke(int from, int to) {
    return from >= 5 && from <= 8 && to >= 9 && to <= 12;
}
