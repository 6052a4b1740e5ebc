#include "opponent/search.h"

#include "game/game_record.h"
#include "opponent/evaluation.h"
#include "opponent/novice.h"
#include "platform/system/crt.h"
#include "platform/system/thread.h"

const OpeningReply openingReplies[3] = {{11, 6}, {17, 10}, {19, 12}};

std::int32_t iterationDepth = 0;
std::uint64_t searchNodeCount = 0;
SearchReport lastSearchReport = {};

void applySearchMove(std::int32_t side, int from, int to, SavedPosition& saved) {
    for (int s = 0; s < PointStateCount; ++s) {
        saved.ofState[s] = analysisSets.ofState[s];
    }
    setPointState(to, analysisBoard[from].state);
    setPointState(from, Empty);
    // resolveCaptures(opponent, RemoveStones) without its marks: nothing in the search reads them.
    for (PointSet doomed = stonesWithoutLiberty(opponentOf(side)); doomed != 0; doomed &= doomed - 1) {
        setPointState(lowestPoint(doomed), Empty);
    }
}

void restoreSearchPosition(const SavedPosition& saved) {
    // Only the points whose state changed since the save are written back.
    PointSet changed = 0;
    for (int s = 0; s < PointStateCount; ++s) {
        changed |= saved.ofState[s] ^ analysisSets.ofState[s];
    }
    for (; changed != 0; changed &= changed - 1) {
        const int p = lowestPoint(changed);
        analysisBoard[p].state = static_cast<std::int32_t>(
            ((saved.ofState[White] >> p) & 1u) + 2 * ((saved.ofState[Doomed] >> p) & 1u) +
            3 * ((saved.ofState[Empty] >> p) & 1u) + 4 * ((saved.ofState[Wall] >> p) & 1u));
    }
    for (int s = 0; s < PointStateCount; ++s) {
        analysisSets.ofState[s] = saved.ofState[s];
    }
}

std::int32_t alphaBetaSearch(std::int32_t side, std::int32_t depth, std::int32_t alpha, std::int32_t beta) {
    ++searchNodeCount;
    if (depth == 0) {
        return evaluatePosition(side);
    }
    const bool atRoot = depth == iterationDepth;
    const bool replay = atRoot && rootMoves.replay;
    const std::int32_t other = opponentOf(side);
    std::int32_t best = -SearchInfinity;
    int rootIndex = -1;
    for (PointSet stones = pointsHolding(side); stones != 0; stones &= stones - 1) {
        const int p = lowestPoint(stones);
        int targets[LinkSlots];
        const int targetCount = emptyNeighbours(p, targets);
        for (int t = 0; t < targetCount; ++t) {
            int from = p;
            int to = targets[t];
            if (replay) {
                ++rootIndex;
                if (const RootMove* entry = rootMoveAt(rootIndex)) {
                    from = entry->from;
                    to = entry->to;
                }
            }
            SavedPosition saved;
            applySearchMove(side, from, to, saved);
            std::int32_t value;
            if (depth == 1) {
                ++searchNodeCount; // the leaf's own call, made here
                value = -evaluatePosition(other);
            } else {
                value = -alphaBetaSearch(other, depth - 1, -beta, -alpha);
            }
            if (value > best) {
                best = value;
            }
            if (atRoot) {
                recordRootMove(from, to, value, rootMoves.replay != 0);
            }
            if (best > alpha) {
                alpha = best;
            }
            restoreSearchPosition(saved);
            if (alpha > beta) {
                return alpha;
            }
        }
    }
    return best;
}

namespace {

// Sorts the list after an iteration and sets it up for the next one to replay.
void rewindRootMoves() {
    rootMoves.lastWritten = -1;
    rootMoves.replay = 1;
    sortRootMoves();
}

bool isLegalBlackMove(int from, int to) {
    return analysisBoard[from].state == Black && analysisBoard[to].state == Empty && areLinked(from, to);
}

} // namespace

bool chooseSearchMove(int& from, int& to) {
    resetRootMoves();
    std::int32_t baseline = evaluatePosition(Black);
    lastSearchReport = {false, baseline, 0, false, -1};
    if (game.computerMoveCount <= 1) {
        srand(GetTickCount());
        int k = rand() % 3;
        if (analysisBoard[openingReplies[k].to].state != Empty) {
            k = (k + 1) % 3;
        }
        // Only a reply that is a move of the board is played; otherwise the move is searched.
        if (isLegalBlackMove(openingReplies[k].from, openingReplies[k].to)) {
            from = openingReplies[k].from;
            to = openingReplies[k].to;
            lastSearchReport.opening = true;
            return true;
        }
    }

    const std::int32_t side = game.sideToMove;
    std::int32_t score = baseline;
    iterationDepth = 1;
    for (;;) {
        score = alphaBetaSearch(side, iterationDepth, -SearchInfinity, SearchInfinity);
        rewindRootMoves();
        lastSearchReport.score = score;
        lastSearchReport.depth = iterationDepth;
        if (stopsDeepening(score - baseline)) {
            break;
        }
        baseline = score;
        ++iterationDepth;
        if (iterationDepth > game.opponentLevel) {
            break;
        }
    }

    const RootMove* best = rootMoveAt(0);
    if (best == nullptr || analysisBoard[best->from].state != side ||
        analysisBoard[best->to].state != Empty) {
        resetRootMoves();
        iterationDepth = 1;
        alphaBetaSearch(side, 1, -SearchInfinity, SearchInfinity);
        rewindRootMoves();
        best = rootMoveAt(0);
    }
    if (best == nullptr) {
        from = -1;
        to = -1;
        return false;
    }

    const RootMove* played = best;
    lastSearchReport.fell = fellSharply(score - baseline);
    if (lastSearchReport.fell) {
        // After a sharp fall, the best-ranked move that passes the safety check.
        for (int i = 0; played != nullptr; played = nextRootMove(i++, true)) {
            if (!isUnsafeMove(played->from, played->to)) {
                break;
            }
        }
        if (played == nullptr) {
            played = best;
        }
    } else if (reversesLastComputerMove(best->from, best->to)) {
        if (const RootMove* alternative = nextRootMove(0, false)) {
            played = alternative;
        }
    }
    lastSearchReport.played = static_cast<std::int32_t>(played - rootMoves.moves);
    from = played->from;
    to = played->to;
    return true;
}
