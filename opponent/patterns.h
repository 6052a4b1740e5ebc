// Positional knowledge: the five zones with their exit links, and the four spokes.
//
// A side seals a zone when it has a stone on at least one end of each of the zone's exit links;
// a side holds a spoke when it has a stone on the spoke's inner or middle point. Everything here
// reads only the states of the analysis board and changes nothing.
#pragma once

#include "opponent/analysis_board.h"

#include <cstdint>

enum Zone : std::int32_t { TopZone = 0, LeftZone = 1, RightZone = 2, BottomZone = 3, CentreZone = 4 };

constexpr int ZoneCount = 5;

struct ZoneShape {
    int points[5]; // in the order zoneContains looks at them
    int pointCount;
    int exits[4][2]; // exit links, inner end first
    int exitCount;
    PointSet pointSet;
    PointSet exitEnds;
    PointSet exitSets[4]; // the two ends of each exit link
};

extern const ZoneShape zones[ZoneCount];

// Whether `side` has a stone on an end of every exit link of the zone.
inline bool sealsZone(std::int32_t side, int zone) {
    const PointSet stones = pointsHolding(side);
    const ZoneShape& shape = zones[zone];
    for (int k = 0; k < shape.exitCount; ++k) {
        if ((shape.exitSets[k] & stones) == 0) {
            return false;
        }
    }
    return true;
}

// Whether some point of the zone holds `state`; zone numbers of 4 and more mean CentreZone.
inline bool zoneContains(int zone, std::int32_t state) {
    const int z = zone >= 0 && zone < ZoneCount ? zone : CentreZone;
    return (zones[z].pointSet & pointsHolding(state)) != 0;
}

inline bool isCentralPoint(int point) {
    return point >= 4 && point <= 8;
}

bool holdsAllSpokes(std::int32_t side);
// The middle point of the one spoke open for `side`; -1 when none or several are open.
int singleOpenSpoke(std::int32_t side);
// The first zone `side` seals that has `point` as an exit-link end (any sealed zone when
// `anywhere`), or -1.
int sealedZone(int point, bool anywhere, std::int32_t side);

// Whether some zone holding a stone of the opponent of `side` is sealed by `side`.
inline bool sealsOpponentZone(std::int32_t side) {
    const PointSet theirs = pointsHolding(opponentOf(side));
    for (int z = 0; z < ZoneCount; ++z) {
        if ((zones[z].pointSet & theirs) != 0 && sealsZone(side, z)) {
            return true;
        }
    }
    return false;
}

bool reachesZoneCore(int from, int to, int zone);
bool stepsOutToSpoke(int from, int to);
