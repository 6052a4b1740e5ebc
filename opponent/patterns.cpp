#include "opponent/patterns.h"

namespace {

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
