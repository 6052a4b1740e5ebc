#include "support/analysis_fixture.h"

#include "opponent/patterns.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Patterns, StartPositionSeals) {
    setPosition(StartPosition);
    EXPECT_EQ(sealedZone(0, true, White), TopZone);
    EXPECT_EQ(sealedZone(0, true, Black), BottomZone);
    EXPECT_FALSE(sealsOpponentZone(White));
    EXPECT_FALSE(sealsOpponentZone(Black));
    EXPECT_EQ(sealedZone(5, false, White), TopZone); // 5 ends the exit link 9-5
    EXPECT_EQ(sealedZone(4, false, White), -1);      // 4 ends no exit link
    EXPECT_EQ(sealedZone(4, true, White), TopZone);
}

TEST(Patterns, SealingAZoneThatHoldsAnOpponentStone) {
    place({11, 15, 16}, {3});
    EXPECT_TRUE(sealsOpponentZone(Black));
    EXPECT_FALSE(sealsOpponentZone(White));
    EXPECT_EQ(sealedZone(19, false, Black), BottomZone);
}

TEST(Patterns, Spokes) {
    struct Case {
        std::initializer_list<int> stones;
        bool all;
        int single;
    };
    const Case cases[] = {
        {{5, 6, 7, 8}, true, -1}, {{9, 12, 10, 11}, true, -1}, {{9, 11}, false, -1}, // two open spokes
        {{5, 7, 6}, false, 10},   {{5, 12, 10}, false, 11},    {{}, false, -1},
    };
    for (const Case& c : cases) {
        place(c.stones, {});
        EXPECT_EQ(holdsAllSpokes(Black), c.all) << analysisText();
        EXPECT_EQ(singleOpenSpoke(Black), c.single) << analysisText();
        EXPECT_EQ(holdsAllSpokes(Black), sealsZone(Black, CentreZone));
    }
}

TEST(Patterns, ZoneContainsTheCentreZoneForFourAndMore) {
    place({}, {4});
    EXPECT_TRUE(zoneContains(CentreZone, White));
    EXPECT_TRUE(zoneContains(9, White));
    EXPECT_FALSE(zoneContains(TopZone, White));
    place({}, {9});
    EXPECT_FALSE(zoneContains(CentreZone, White));
    EXPECT_TRUE(zoneContains(TopZone, White));
    EXPECT_FALSE(zoneContains(TopZone, Black));
}

TEST(Patterns, MoveClasses) {
    EXPECT_TRUE(reachesZoneCore(8, 4, 4));
    EXPECT_TRUE(reachesZoneCore(9, 5, 4));
    EXPECT_FALSE(reachesZoneCore(4, 5, 4));
    EXPECT_TRUE(reachesZoneCore(12, 2, 2));
    EXPECT_FALSE(reachesZoneCore(2, 12, 2));
    EXPECT_TRUE(stepsOutToSpoke(5, 9));
    EXPECT_FALSE(stepsOutToSpoke(9, 5));
    EXPECT_TRUE(isCentralPoint(4));
    EXPECT_TRUE(isCentralPoint(8));
    EXPECT_FALSE(isCentralPoint(9));
}

// The look-up tables against the exit links walked one by one.
TEST(Patterns, SealTablesAgreeWithTheExitLinks) {
    std::mt19937 random(5);
    for (int n = 0; n < 2000; ++n) {
        const PointSet stones = static_cast<PointSet>(random()) & AllPoints;
        const PointSet others = static_cast<PointSet>(random()) & AllPoints & ~stones;
        for (int z = 0; z < ZoneCount; ++z) {
            bool sealed = true;
            for (int k = 0; k < zones[z].exitCount; ++k) {
                sealed =
                    sealed && ((stones >> zones[z].exits[k][0]) & 1 || (stones >> zones[z].exits[k][1]) & 1);
            }
            EXPECT_EQ((zonesSealedBy(stones) >> z) & 1, sealed ? 1u : 0u);
            bool holds = false;
            for (int i = 0; i < zones[z].pointCount; ++i) {
                holds = holds || (others >> zones[z].points[i]) & 1;
            }
            EXPECT_EQ((zonesHolding(others) >> z) & 1, holds ? 1u : 0u);
        }
    }
}

} // namespace
