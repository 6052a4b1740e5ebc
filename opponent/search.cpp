#include "opponent/search.h"

#include "game/game_record.h"
#include "opponent/evaluation.h"
#include "opponent/novice.h"
#include "opponent/patterns.h"
#include "platform/crt.h"
#include "platform/thread.h"

#include <atomic>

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

namespace {

std::atomic<bool> stopRequest{false};
// Set once the search under way has seen a stop request: every node then returns at once.
bool cutShort = false;
std::uint64_t nextStopCheck = 0;
bool countWithTables = false;

[[gnu::noinline]] bool stopNoticed() {
    nextStopCheck = searchNodeCount + StopCheckNodes;
    if (stopRequest.load(std::memory_order_acquire)) {
        cutShort = true;
    }
    return cutShort;
}

// A position of the search, copied and changed for each child; nothing of the analysis board is
// written during a search. Beside the point sets it keeps the lines by the state at each end,
// so that the liberty term is a few word operations.
constexpr int EmptyLines = 2; // the third entry of the line sets: Black, White, Empty
struct Position {
    PointSet stones[2]; // Black's, White's
    PointSet empty;
    std::int32_t material;    // Black's stones less White's
    LineSet lowerEndHolds[3]; // the lines whose lower end holds Black, White, Empty
    LineSet upperEndHolds[3]; // the same for the higher end
};

int stateIndex(PointState state) {
    return state == Empty ? EmptyLines : state;
}

Position positionOf(const PointSet ofState[PointStateCount]) {
    Position at{};
    at.stones[Black] = ofState[Black];
    at.stones[White] = ofState[White];
    at.empty = ofState[Empty];
    at.material = countPoints(ofState[Black]) - countPoints(ofState[White]);
    for (int p = 0; p < PointCount; ++p) {
        for (PointState state : {Black, White, Empty}) {
            if (ofState[state] & pointBit(p)) {
                at.lowerEndHolds[stateIndex(state)] |= analysisSets.lowerEnds[p];
                at.upperEndHolds[stateIndex(state)] |= analysisSets.upperEnds[p];
            }
        }
    }
    return at;
}

// Counts with the two halves of a table of 4096: two look-ups for the 21 points, three for the
// 36 lines of the board; Wide for a board of more lines.
template <bool Wide> struct TableCount {
    [[gnu::always_inline]] static int points(PointSet set) {
        return detail::countTable.counts[set & 0x7FF] + detail::countTable.counts[set >> 11];
    }
    [[gnu::always_inline]] static int lines(LineSet set) {
        const auto& counts = detail::countTable.counts;
        const int low = counts[set & 0xFFF] + counts[(set >> 12) & 0xFFF];
        if constexpr (Wide) {
            return low + countLines(set >> 24);
        } else {
            return low + counts[set >> 24];
        }
    }
};

// The processor's instruction, in code built for a target that has it.
struct HardwareCount {
    [[gnu::always_inline]] static int points(PointSet set) { return __builtin_popcount(set); }
    [[gnu::always_inline]] static int lines(LineSet set) { return __builtin_popcountll(set); }
};

// evaluatePosition on a position of the search.
template <class Count>
[[gnu::always_inline]] inline std::int32_t evaluate(const Position& at, std::int32_t side) {
    const LineSet emptyLow = at.lowerEndHolds[EmptyLines];
    const LineSet emptyHigh = at.upperEndHolds[EmptyLines];
    const LineSet blackLiberties =
        (at.lowerEndHolds[Black] & emptyHigh) | (emptyLow & at.upperEndHolds[Black]);
    const LineSet whiteLiberties =
        (at.lowerEndHolds[White] & emptyHigh) | (emptyLow & at.upperEndHolds[White]);
    std::int32_t margin =
        StoneWeight * at.material + (Count::lines(blackLiberties) - Count::lines(whiteLiberties));
    if (side != game.sideToMove) {
        margin = -margin;
    }
    const PointSet black = at.stones[Black];
    const PointSet white = at.stones[White];
    const bool blackSeals = (zonesSealedBy(black) & zonesHolding(white)) != 0;
    const bool whiteSeals = (zonesSealedBy(white) & zonesHolding(black)) != 0;
    const bool mine = side == Black ? blackSeals : whiteSeals;
    const bool theirs = side == Black ? whiteSeals : blackSeals;
    if (mine) {
        margin += SealBonus;
    }
    if (theirs) {
        margin -= SealBonus;
    }
    return margin;
}

void takePoint(Position& at, int colour, int p) {
    at.stones[colour] &= ~pointBit(p);
    at.empty |= pointBit(p);
    at.lowerEndHolds[colour] ^= analysisSets.lowerEnds[p];
    at.lowerEndHolds[EmptyLines] ^= analysisSets.lowerEnds[p];
    at.upperEndHolds[colour] ^= analysisSets.upperEnds[p];
    at.upperEndHolds[EmptyLines] ^= analysisSets.upperEnds[p];
}

// The stones of `colour` in groups without a liberty come off: stonesWithLiberty on the position.
template <class Count> [[gnu::noinline]] void removeCaptured(Position& at, int colour, PointSet living) {
    const PointSet stones = at.stones[colour];
    for (;;) {
        const PointSet grown = living | (neighboursOf(living) & stones);
        if (grown == living) {
            break;
        }
        living = grown;
    }
    const PointSet doomed = stones & ~living;
    at.material += (colour == Black ? -1 : 1) * Count::points(doomed);
    for (PointSet rest = doomed; rest != 0; rest &= rest - 1) {
        takePoint(at, colour, lowestPoint(rest));
    }
}

// applySearchMove for a stone of `side` moving to an Empty point.
template <class Count>
[[gnu::always_inline]] inline void playMove(Position& at, std::int32_t side, int from, int to) {
    const PointSet step = pointBit(from) | pointBit(to);
    at.stones[side] ^= step;
    at.empty ^= step;
    const LineSet lower = analysisSets.lowerEnds[from] ^ analysisSets.lowerEnds[to];
    const LineSet upper = analysisSets.upperEnds[from] ^ analysisSets.upperEnds[to];
    at.lowerEndHolds[side] ^= lower;
    at.lowerEndHolds[EmptyLines] ^= lower;
    at.upperEndHolds[side] ^= upper;
    at.upperEndHolds[EmptyLines] ^= upper;
    const int other = side ^ 1;
    const PointSet theirs = at.stones[other];
    const PointSet living = theirs & neighboursOf(at.empty);
    if (living != theirs) [[unlikely]] {
        removeCaptured<Count>(at, other, living);
    }
}

// applySearchMove for any move, as a root move read back from the list might be: the same
// writes on a copy of the five sets.
Position playAnyMove(std::int32_t side, int from, int to) {
    PointSet sets[PointStateCount];
    int fromState = -1;
    for (int s = 0; s < PointStateCount; ++s) {
        sets[s] = analysisSets.ofState[s];
        if (sets[s] & pointBit(from)) {
            fromState = s;
        }
    }
    for (PointSet& set : sets) {
        set &= ~pointBit(to);
    }
    if (fromState >= 0) {
        sets[fromState] |= pointBit(to);
    }
    for (PointSet& set : sets) {
        set &= ~pointBit(from);
    }
    sets[Empty] |= pointBit(from);
    const std::int32_t other = opponentOf(side);
    const PointSet stones = sets[other];
    PointSet living = stones & neighboursOf(sets[Empty]);
    for (PointSet grown = living; (grown = living | (neighboursOf(living) & stones)) != living;) {
        living = grown;
    }
    sets[other] &= living;
    sets[Empty] |= stones & ~living;
    return positionOf(sets);
}

template <class Count>
std::int32_t searchNode(const Position& at, std::int32_t side, std::int32_t depth, std::int32_t alpha,
                        std::int32_t beta);
template <class Count>
std::int32_t searchTop(const Position& at, std::int32_t side, std::int32_t depth, std::int32_t alpha,
                       std::int32_t beta);

// A node of Black or White. Top: the root, or any node at or above iterationDepth, whose moves
// are replayed from the list and recorded in it; otherwise 0 < depth < iterationDepth.
template <class Count, bool Top>
[[gnu::always_inline]] inline std::int32_t searchNodeBody(const Position& at, std::int32_t side,
                                                          std::int32_t depth, std::int32_t alpha,
                                                          std::int32_t beta) {
    ++searchNodeCount;
    if (Top && depth == 0) {
        return evaluate<Count>(at, side);
    }
    if (searchNodeCount >= nextStopCheck && stopNoticed()) {
        return 0;
    }
    const std::int32_t other = side ^ 1;
    const bool atRoot = Top && depth == iterationDepth;
    const bool replay = atRoot && rootMoves.replay;
    int rootIndex = -1;
    std::int32_t best = -SearchInfinity;
    for (PointSet stones = at.stones[side]; stones != 0; stones &= stones - 1) {
        const int p = lowestPoint(stones);
        for (std::uint32_t links = analysisSets.linkList[p]; links != 1; links >>= 5) {
            int from = p;
            int to = static_cast<int>(links & 31);
            if ((at.empty & pointBit(to)) == 0) {
                continue;
            }
            if (replay) {
                ++rootIndex;
                if (const RootMove* entry = rootMoveAt(rootIndex)) {
                    from = entry->from;
                    to = entry->to;
                }
            }
            Position child = at;
            if (!Top || ((at.stones[side] & pointBit(from)) && (at.empty & pointBit(to)))) {
                playMove<Count>(child, side, from, to);
            } else {
                child = playAnyMove(side, from, to);
            }
            std::int32_t value;
            if (depth == 1) {
                ++searchNodeCount; // the leaf's own call, made here
                value = -evaluate<Count>(child, other);
            } else {
                value = Top && depth - 1 >= iterationDepth
                            ? -searchTop<Count>(child, other, depth - 1, -beta, -alpha)
                            : -searchNode<Count>(child, other, depth - 1, -beta, -alpha);
                if (cutShort) {
                    return 0;
                }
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
            if (alpha > beta) {
                return alpha;
            }
        }
    }
    return best;
}

template <class Count>
std::int32_t searchTop(const Position& at, std::int32_t side, std::int32_t depth, std::int32_t alpha,
                       std::int32_t beta) {
    return searchNodeBody<Count, true>(at, side, depth, alpha, beta);
}

// One copy of the search for each way of counting, the hardware one built for a target with the
// instruction: a distributed binary runs on the plain baseline and uses it where it exists.
template <>
[[gnu::target("popcnt")]] std::int32_t searchNode<HardwareCount>(const Position& at, std::int32_t side,
                                                                 std::int32_t depth, std::int32_t alpha,
                                                                 std::int32_t beta) {
    return searchNodeBody<HardwareCount, false>(at, side, depth, alpha, beta);
}

template <>
std::int32_t searchNode<TableCount<false>>(const Position& at, std::int32_t side, std::int32_t depth,
                                           std::int32_t alpha, std::int32_t beta) {
    return searchNodeBody<TableCount<false>, false>(at, side, depth, alpha, beta);
}

template <>
std::int32_t searchNode<TableCount<true>>(const Position& at, std::int32_t side, std::int32_t depth,
                                          std::int32_t alpha, std::int32_t beta) {
    return searchNodeBody<TableCount<true>, false>(at, side, depth, alpha, beta);
}

template <class Count>
std::int32_t searchFrom(std::int32_t side, std::int32_t depth, std::int32_t alpha, std::int32_t beta) {
    const Position at = positionOf(analysisSets.ofState);
    if (depth > 0 && depth < iterationDepth) {
        return searchNode<Count>(at, side, depth, alpha, beta);
    }
    return searchTop<Count>(at, side, depth, alpha, beta);
}

bool hasPopcount() {
    static const bool supported = __builtin_cpu_supports("popcnt");
    return supported;
}

} // namespace

void requestSearchStop() {
    stopRequest.store(true, std::memory_order_release);
}

void clearSearchStop() {
    stopRequest.store(false, std::memory_order_relaxed);
}

bool searchStopRequested() {
    return stopRequest.load(std::memory_order_relaxed);
}

bool searchCutShort() {
    return cutShort;
}

void setSearchCountsWithTables(bool tables) {
    countWithTables = tables;
}

std::int32_t alphaBetaSearch(std::int32_t side, std::int32_t depth, std::int32_t alpha, std::int32_t beta) {
    cutShort = false;
    nextStopCheck = searchNodeCount; // the first node looks
    if (side != Black && side != White) {
        // No stones to move: the plain rules on the analysis board.
        ++searchNodeCount;
        return depth == 0 ? evaluatePosition(side) : -SearchInfinity;
    }
    if (hasPopcount() && !countWithTables) {
        return searchFrom<HardwareCount>(side, depth, alpha, beta);
    }
    if (analysisSets.lineCount <= 36) {
        return searchFrom<TableCount<false>>(side, depth, alpha, beta);
    }
    return searchFrom<TableCount<true>>(side, depth, alpha, beta);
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

bool stoppedChoice(int& from, int& to) {
    lastSearchReport.stopped = true;
    from = -1;
    to = -1;
    return false;
}

} // namespace

bool chooseSearchMove(int& from, int& to) {
    resetRootMoves();
    std::int32_t baseline = evaluatePosition(Black);
    lastSearchReport = {false, baseline, 0, false, -1, false};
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
        if (cutShort) {
            return stoppedChoice(from, to);
        }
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
        if (cutShort) {
            return stoppedChoice(from, to);
        }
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
