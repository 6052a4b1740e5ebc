#include "opponent/novice.h"

#include "opponent/analysis_board.h"
#include "opponent/patterns.h"

namespace {

constexpr std::int32_t NoScore = -32767;

void clearMarks() {
    for (AnalysisPoint& point : analysisBoard) {
        point.reached = 0;
    }
}

bool linkHolds(int point, std::int32_t state) {
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == state) {
            return true;
        }
    }
    return false;
}

} // namespace

std::int32_t libertyScore(int to) {
    const std::int32_t side = analysisSide;
    const std::int32_t other = opponentOf(side);
    int stones[2] = {0, 0};
    int liberties[2] = {0, 0};
    for (int p = 0; p < PointCount; ++p) {
        const std::int32_t state = analysisBoard[p].state;
        if (state == Black || state == White) {
            ++stones[state];
            liberties[state] += libertyCount(p);
        }
    }
    // A side is Black or White here; any other value counts as White, as opponentOf has it.
    const int s = side == Black ? Black : White;
    const int o = other == Black ? Black : White;
    std::int32_t score = 2 * (24 - liberties[o]);
    if (stones[s] <= stones[o]) {
        score += liberties[s];
    }
    if (stones[s] <= 3 && stones[o] >= 4) {
        score += 2 * liberties[o];
        if (to <= 4) {
            score -= 2;
        }
    }
    return score;
}

bool movedStoneTrapped(int from, int to) {
    if (libertyCount(to) > 1) {
        return false;
    }
    clearMarks();
    setPointState(from, Wall);
    analysisBoard[from].reached = 1;
    const bool escapes = sideGroupHasLiberty(to);
    setPointState(from, Empty);
    if (escapes || from == 4) {
        return false;
    }
    const std::int32_t other = opponentOf(analysisSide);
    for (int n : analysisBoard[from].links) {
        if (n >= 0 && analysisBoard[n].state == other && !areLinked(n, to)) {
            return true;
        }
    }
    return false;
}

bool strandsNeighbours(int from, int to) {
    const std::int32_t side = analysisSide;
    setPointState(to, Empty);
    setPointState(from, side);
    if (!hasFriendlyNeighbour(from)) {
        return false;
    }
    setPointState(from, Wall);
    setPointState(to, Wall);
    clearMarks();
    for (int n : analysisBoard[from].links) {
        if (n >= 0 && analysisBoard[n].state == side && sideGroupHasLiberty(n)) {
            return false;
        }
    }
    return hasOpponentNeighbour(from, false);
}

bool lastLibertyThreatened(int point, int& liberty) {
    const int e = lastEmptyNeighbour(point);
    liberty = e;
    if (e == -1 || e == 4) {
        return false;
    }
    const std::int32_t other = opponentOf(analysisSide);
    for (int n : analysisBoard[e].links) {
        if (n >= 0 && analysisBoard[n].state == other && !areLinked(n, point)) {
            return true;
        }
    }
    return false;
}

void tryNoviceMove(const OpponentState& state, int from, int to, std::int32_t& bestScore, int& bestFrom,
                   int& bestTo) {
    if (to < 0 || analysisBoard[to].state != Empty) {
        return;
    }
    const std::int32_t side = analysisSide;
    const std::int32_t other = opponentOf(side);
    setPointState(from, Empty);
    setPointState(to, side);

    std::int32_t score = libertyScore(to);
    if (to == 4 && hemmedByOpponent(4)) {
        score = -10;
    }
    if (reversesLastComputerMove(state, from, to)) {
        score -= 9;
    }
    const int captures = countCapturableOpponents(side);
    if (captures > 0) {
        score += 2000 * captures;
    }
    score += movedStoneTrapped(from, to) ? -800 : 1;
    if (strandsNeighbours(from, to)) {
        score -= 900;
    } else if (linkHolds(from, other)) {
        // The opponent answers into the vacated point.
        setPointState(to, side);
        setPointState(from, other);
        const int z = sealedZone(to, true, other);
        if (z != -1 && zoneContains(z, side)) {
            score -= 39;
        }
    }
    setPointState(to, side);
    setPointState(from, Empty);

    const int z = sealedZone(to, true, side);
    if (z != -1 && zoneContains(z, other) && reachesZoneCore(from, to, z)) {
        score += 88;
    }
    const int z2 = sealedZone(to, false, side);
    if (z2 != -1 && zoneContains(z2, other) && !stepsOutToSpoke(from, to)) {
        score += 40;
    }
    const int open = singleOpenSpoke(other);
    if (open != -1) {
        if (to == open) {
            score += 4;
        } else if (from == open && linkHolds(from, other) && zoneContains(CentreZone, side)) {
            score -= 900;
        }
    }
    if (score > bestScore) {
        bestScore = score;
        bestFrom = from;
        bestTo = to;
    }
    setPointState(to, Empty);
    setPointState(from, side);
}

void tryNoviceEscape(int point, std::int32_t& bestScore, int& bestFrom, int& bestTo) {
    const std::int32_t side = analysisSide;
    const std::int32_t other = opponentOf(side);
    int e = -1;
    if (libertyCount(point) != 1 || !lastLibertyThreatened(point, e)) {
        return;
    }
    clearMarks();
    setPointState(e, Wall);
    analysisBoard[e].reached = 1;
    if (sideGroupHasLiberty(point)) {
        setPointState(e, Empty); // the group has another liberty
        return;
    }
    // The group can be taken through e: see whether the stone would live there.
    clearMarks();
    analysisBoard[point].reached = 1;
    const bool escapes = sideGroupHasLiberty(e);
    setPointState(e, Empty);
    if (escapes) {
        std::int32_t s = 500;
        if (singleOpenSpoke(other) == point && linkHolds(point, other) && zoneContains(CentreZone, side)) {
            s = -400;
        }
        if (s > bestScore) {
            bestScore = s;
            bestFrom = point;
            bestTo = e;
        }
    } else if (bestScore < -800) {
        bestScore = -800;
        bestFrom = point;
        bestTo = e;
    }
}

bool chooseNoviceMove(const Position& position, const OpponentState& state, int& bestFrom, int& bestTo) {
    loadAnalysisPosition(position);
    const std::int32_t side = analysisSide;
    std::int32_t bestScore = NoScore;
    bestFrom = -1;
    bestTo = -1;
    for (int i = 0; i < PointCount; ++i) {
        if (analysisBoard[i].state != side || libertyCount(i) == 0) {
            continue;
        }
        tryNoviceEscape(i, bestScore, bestFrom, bestTo);
        for (int k = 0; k < LinkSlots; ++k) {
            tryNoviceMove(state, i, analysisBoard[i].links[k], bestScore, bestFrom, bestTo);
        }
    }
    return bestFrom != -1;
}
