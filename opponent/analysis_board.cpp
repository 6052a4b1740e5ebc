#include "opponent/analysis_board.h"

AnalysisPoint analysisBoard[PointCount] = {};
std::int32_t analysisSide = Black;

// Zero-filled points all read Black, and have no neighbours until the load.
AnalysisSets analysisSets = {{AllPoints, 0, 0, 0, 0}, {}, {}, {}, {}, {}, {}};

void rebuildAnalysisSets() {
    for (PointSet& set : analysisSets.ofState) {
        set = 0;
    }
    for (int p = 0; p < PointCount; ++p) {
        const std::int32_t state = analysisBoard[p].state;
        if (state >= 0 && state < PointStateCount) {
            analysisSets.ofState[state] |= pointBit(p);
        }
    }
}

bool analysisSetsInStep() {
    for (int p = 0; p < PointCount; ++p) {
        for (std::int32_t s = 0; s < PointStateCount; ++s) {
            const bool inSet = (analysisSets.ofState[s] & pointBit(p)) != 0;
            if (inSet != (analysisBoard[p].state == s)) {
                return false;
            }
        }
    }
    return true;
}

namespace {

// Numbers the lines (each pair of linked points once) and fills the chunk tables from the links.
void buildChunkTables() {
    LineSet linesOf[PointCount] = {};
    int lineCount = 0;
    for (int p = 0; p < PointCount; ++p) {
        for (int q = p + 1; q < PointCount; ++q) {
            if ((analysisSets.neighbours[p] & pointBit(q)) && lineCount < 64) {
                const LineSet line = LineSet{1} << lineCount;
                linesOf[p] |= line;
                linesOf[q] |= line;
                ++lineCount;
            }
        }
    }
    for (int chunk = 0; chunk < ChunkCount; ++chunk) {
        for (int value = 0; value < ChunkValues; ++value) {
            PointSet neighbourhood = 0;
            LineSet lines = 0;
            for (int i = 0; i < ChunkPoints; ++i) {
                const int p = chunk * ChunkPoints + i;
                if ((value & (1 << i)) && p < PointCount) {
                    neighbourhood |= analysisSets.neighbours[p];
                    lines |= linesOf[p];
                }
            }
            analysisSets.neighbourhood[chunk][value] = neighbourhood;
            analysisSets.linesAt[chunk][value] = lines;
        }
    }
    for (int half = 0; half < 2; ++half) {
        for (int value = 0; value < (1 << 11); ++value) {
            PointSet neighbourhood = 0;
            for (int i = 0; i < 11; ++i) {
                const int p = half * 11 + i;
                if ((value & (1 << i)) && p < PointCount) {
                    neighbourhood |= analysisSets.neighbours[p];
                }
            }
            analysisSets.halfNeighbourhood[half][value] = neighbourhood;
        }
    }
}

} // namespace

void loadAnalysisBoard() {
    for (int p = 0; p < PointCount; ++p) {
        PointSet neighbours = 0;
        for (int k = 0; k < LinkSlots; ++k) {
            const std::int32_t link = board[p].links[k];
            analysisBoard[p].links[k] = link;
            if (link >= 0 && link < PointCount) {
                neighbours |= pointBit(link);
            }
        }
        analysisSets.neighbours[p] = neighbours;
        // A link off the board is never an Empty point: the search's lists leave it out.
        for (int k = 0; k < LinkSlots; ++k) {
            const std::int32_t link = board[p].links[k];
            const bool onBoard = link >= 0 && link < PointCount;
            analysisSets.linkBits[p][k] = onBoard ? pointBit(link) : 0;
            analysisSets.linkPoints[p][k] = static_cast<std::uint8_t>(onBoard ? link : 0);
        }
    }
    buildChunkTables();
}

void loadAnalysisPosition(const Position& position) {
    analysisSide = position.sideToMove;
    for (int p = 0; p < PointCount; ++p) {
        analysisBoard[p].state = position.states[p];
        analysisBoard[p].reached = position.states[p] == position.sideToMove;
    }
    rebuildAnalysisSets();
}

int lastEmptyNeighbour(int point) {
    if (point < 0) {
        return -1;
    }
    for (int k = LinkSlots - 1; k >= 0; --k) {
        const int link = analysisBoard[point].links[k];
        if (link >= 0 && analysisBoard[link].state == Empty) {
            return link;
        }
    }
    return -1;
}

void markGroup(int point, std::int32_t state) {
    if (analysisBoard[point].reached) {
        return;
    }
    analysisBoard[point].reached = 1;
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == state) {
            markGroup(link, state);
        }
    }
}

int resolveCaptures(std::int32_t side, std::int32_t mode) {
    const PointSet stones = side == Black || side == White ? analysisSets.ofState[side] : 0;
    const PointSet living = stonesWithLiberty(side);
    // The marks of markGroup run from every stone with a liberty through its group.
    for (int p = 0; p < PointCount; ++p) {
        analysisBoard[p].reached = static_cast<std::uint8_t>((living >> p) & 1u);
    }
    const PointSet doomed = stones & ~living;
    if (mode == MarkDoomed || mode == RemoveStones) {
        const std::int32_t becomes = mode == MarkDoomed ? Doomed : Empty;
        for (PointSet rest = doomed; rest != 0; rest &= rest - 1) {
            setPointState(lowestPoint(rest), becomes);
        }
    }
    return countPoints(doomed);
}

bool sideGroupHasLiberty(int point) {
    if (point < 0 || analysisBoard[point].reached) {
        return false;
    }
    analysisBoard[point].reached = 1;
    if (libertyCount(point) > 0) {
        return true;
    }
    const std::int32_t side = analysisSide;
    const std::int32_t other = opponentOf(side);
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == other) {
            analysisBoard[link].reached = 1;
        }
    }
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == side && sideGroupHasLiberty(link)) {
            return true;
        }
    }
    return false;
}

bool hemmedByOpponent(int point) {
    if (point < 0) {
        return true;
    }
    const std::int32_t other = opponentOf(analysisSide);
    int count = 0;
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == other) {
            ++count;
        }
    }
    return count >= 3;
}

bool hasFriendlyNeighbour(int point) {
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == analysisSide) {
            return true;
        }
    }
    return false;
}

bool hasOpponentNeighbour(int point, bool includeMarked) {
    if (point < 0) {
        return false;
    }
    const std::int32_t other = opponentOf(analysisSide);
    for (int link : analysisBoard[point].links) {
        if (link >= 0 && analysisBoard[link].state == other &&
            (analysisBoard[link].reached != 1 || includeMarked)) {
            return true;
        }
    }
    return false;
}
