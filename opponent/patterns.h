// Positional knowledge: the five zones with their exit links, and the four spokes.
//
// A side seals a zone when it has a stone on at least one end of each of the zone's exit links;
// a side holds a spoke when it has a stone on the spoke's inner or middle point. Everything here
// reads only the states of the analysis board and changes nothing.
#pragma once

#include "opponent/analysis_board.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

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

namespace detail {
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
} // namespace detail

inline constexpr ZoneShape zones[ZoneCount] = {
    detail::makeZone({0, 13, 14, 9}, {{9, 5}, {13, 20}, {14, 18}}),
    detail::makeZone({1, 18, 10, 17}, {{10, 8}, {17, 16}, {18, 14}}),
    detail::makeZone({2, 20, 12, 19}, {{20, 13}, {12, 7}, {19, 15}}),
    detail::makeZone({3, 11, 15, 16}, {{11, 6}, {15, 19}, {16, 17}}),
    detail::makeZone({4, 5, 6, 7, 8}, {{5, 9}, {6, 11}, {7, 12}, {8, 10}}),
};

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

namespace detail {
// Every exit link has both ends among points 5-12 or both among points 13-20, so the zones a set
// of stones seals are the zones whose links in each half it covers: two look-ups of 256.
struct ZoneTables {
    std::uint8_t sealedByInner[256];               // bit z: the stones on 5-12 cover zone z's links there
    std::uint8_t sealedByOuter[256];               // the same for 13-20
    std::uint8_t zonesOf[ChunkCount][ChunkValues]; // bit z: a point of the chunk's subset is in zone z
    constexpr ZoneTables() : sealedByInner(), sealedByOuter(), zonesOf() {
        for (int v = 0; v < 256; ++v) {
            for (int z = 0; z < ZoneCount; ++z) {
                bool inner = true;
                bool outer = true;
                for (int k = 0; k < zones[z].exitCount; ++k) {
                    const PointSet ends = zones[z].exitSets[k];
                    if (ends & (0xFFu << 5)) {
                        inner = inner && (ends & (static_cast<PointSet>(v) << 5)) != 0;
                    } else {
                        outer = outer && (ends & (static_cast<PointSet>(v) << 13)) != 0;
                    }
                }
                sealedByInner[v] = static_cast<std::uint8_t>(sealedByInner[v] | (inner ? 1 << z : 0));
                sealedByOuter[v] = static_cast<std::uint8_t>(sealedByOuter[v] | (outer ? 1 << z : 0));
            }
        }
        for (int chunk = 0; chunk < ChunkCount; ++chunk) {
            for (int v = 0; v < ChunkValues; ++v) {
                const PointSet set = static_cast<PointSet>(v) << (chunk * ChunkPoints);
                for (int z = 0; z < ZoneCount; ++z) {
                    if (zones[z].pointSet & set) {
                        zonesOf[chunk][v] = static_cast<std::uint8_t>(zonesOf[chunk][v] | 1 << z);
                    }
                }
            }
        }
    }
};
inline constexpr ZoneTables zoneTables;
} // namespace detail

// Bit z: the stones seal zone z.
inline unsigned zonesSealedBy(PointSet stones) {
    return detail::zoneTables.sealedByInner[(stones >> 5) & 0xFF] &
           detail::zoneTables.sealedByOuter[(stones >> 13) & 0xFF];
}

// Bit z: some point of the set lies in zone z.
inline unsigned zonesHolding(PointSet set) {
    return detail::zoneTables.zonesOf[0][set & (ChunkValues - 1)] |
           detail::zoneTables.zonesOf[1][(set >> ChunkPoints) & (ChunkValues - 1)] |
           detail::zoneTables.zonesOf[2][set >> (2 * ChunkPoints)];
}

// Whether some zone holding a stone of the opponent of `side` is sealed by `side`.
inline bool sealsOpponentZone(std::int32_t side) {
    return (zonesSealedBy(pointsHolding(side)) & zonesHolding(pointsHolding(opponentOf(side)))) != 0;
}

bool reachesZoneCore(int from, int to, int zone);
bool stepsOutToSpoke(int from, int to);
