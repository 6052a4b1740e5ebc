// The static value of a position and the quick safety check of one root move.
#pragma once

#include "opponent/analysis_board.h"
#include "opponent/patterns.h"

#include <cstdint>

constexpr std::int32_t StoneWeight = 512;
constexpr std::int32_t SealBonus = 200;

// Material, then liberties, then the sealed-zone terms, as `side` sees them.
inline std::int32_t evaluatePosition(std::int32_t side) {
    const PointSet black = analysisSets.ofState[Black];
    const PointSet white = analysisSets.ofState[White];
    std::int32_t margin =
        StoneWeight * (countPoints(black) - countPoints(white)) + (libertySum(black) - libertySum(white));
    if (side != analysisSide) {
        margin = -margin;
    }
    if (sealsOpponentZone(side)) {
        margin += SealBonus;
    }
    if (sealsOpponentZone(opponentOf(side))) {
        margin -= SealBonus;
    }
    return margin;
}

// Whether S's move from-to leaves the moved stone capturable at once through the vacated point,
// or goes into the centre while O holds every spoke. Leaves every state as it found it.
bool isUnsafeMove(int from, int to);
