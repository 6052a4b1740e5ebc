#include "opponent/search.h"

#include "opponent/evaluation.h"
#include "opponent/novice.h"
#include "opponent/patterns.h"
#include "platform/system/crt.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

const OpeningReply openingReplies[3] = {{11, 6}, {17, 10}, {19, 12}};

std::int32_t iterationDepth = 0;
std::uint64_t searchNodeCount = 0;
SearchReport lastSearchReport = {};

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

// neighboursOf in two look-ups.
[[gnu::always_inline]] inline PointSet linkedTo(PointSet set) {
    return analysisSets.halfNeighbourhood[0][set & 0x7FF] | analysisSets.halfNeighbourhood[1][set >> 11];
}

// zonesHolding in two look-ups, over the same halves.
struct HalfZones {
    std::uint8_t of[2][1 << 11];
    constexpr HalfZones() : of() {
        for (int half = 0; half < 2; ++half) {
            for (int value = 0; value < (1 << 11); ++value) {
                for (int i = 0; i < 11; ++i) {
                    const int p = half * 11 + i;
                    for (int z = 0; z < ZoneCount; ++z) {
                        if ((value & (1 << i)) && p < PointCount && (zones[z].pointSet & pointBit(p))) {
                            of[half][value] = static_cast<std::uint8_t>(of[half][value] | 1 << z);
                        }
                    }
                }
            }
        }
    }
};
constexpr HalfZones halfZones;

[[gnu::always_inline]] inline unsigned zonesOf(PointSet set) {
    return halfZones.of[0][set & 0x7FF] | halfZones.of[1][set >> 11];
}

// A position of the search from the view of the side to move there, copied and changed for each
// child: nothing of the analysis board is written during a search. Beside the point sets it keeps
// the liberty lines of each side, which a move changes only around the two points it swaps: a
// line joins two linked points, so those are counts of their neighbours by state.
struct SearchNode {
    PointSet mine; // the stones of the side to move
    PointSet theirs;
    PointSet empty;
    std::int32_t material;   // mine less theirs
    std::int32_t myLines;    // the lines from mine to Empty points
    std::int32_t theirLines; // ... from theirs
};

// The lines from the stones to the Empty points.
int linesBetween(PointSet stones, PointSet empty) {
    int lines = 0;
    for (; stones != 0; stones &= stones - 1) {
        lines += countPoints(analysisSets.neighbours[lowestPoint(stones)] & empty);
    }
    return lines;
}

// The sign of the material and liberty terms for the side to move at a leaf: evaluatePosition
// counts them for Black, and turns them for a side that is not analysisSide.
std::int32_t termSign[2] = {1, 1};

SearchNode nodeOf(const PointSet ofState[PointStateCount], std::int32_t side) {
    SearchNode at{};
    at.mine = ofState[side];
    at.theirs = ofState[side ^ 1];
    at.empty = ofState[Empty];
    at.material = countPoints(at.mine) - countPoints(at.theirs);
    at.myLines = linesBetween(at.mine, at.empty);
    at.theirLines = linesBetween(at.theirs, at.empty);
    return at;
}

// Counts with a table of 4096: two look-ups for a point set.
struct TableCount {
    [[gnu::always_inline]] static int points(PointSet set) {
        const auto& counts = detail::countTable.counts;
        return counts[set & 0xFFF] + counts[(set >> 12) & 0xFFF];
    }
};

// The processor's instruction, in code built for a target that has it.
struct HardwareCount {
    [[gnu::always_inline]] static int points(PointSet set) { return __builtin_popcount(set); }
};

[[gnu::always_inline]] inline std::int32_t sealTerms(std::int32_t margin, unsigned mySeals, unsigned myZones,
                                                     unsigned theirSeals, unsigned theirZones) {
    if (mySeals & theirZones) {
        margin += SealBonus;
    }
    if (theirSeals & myZones) {
        margin -= SealBonus;
    }
    return margin;
}

// evaluatePosition on a position of the search: `sign` is termSign of the side to move there,
// the liberties are the lines from each side's stones to Empty points, and the seals and zones
// are zonesSealedBy and zonesHolding of each side's stones.
[[gnu::always_inline]] inline std::int32_t evaluateParts(std::int32_t sign, std::int32_t material,
                                                         std::int32_t myLines, std::int32_t theirLines,
                                                         unsigned mySeals, unsigned myZones,
                                                         unsigned theirSeals, unsigned theirZones) {
    return sealTerms(sign * (StoneWeight * material + (myLines - theirLines)), mySeals, myZones, theirSeals,
                     theirZones);
}

// `side` is the side to move in the position.
[[gnu::always_inline]] inline std::int32_t evaluate(const SearchNode& at, std::int32_t side) {
    return evaluateParts(termSign[side], at.material, at.myLines, at.theirLines, zonesSealedBy(at.mine),
                         zonesOf(at.mine), zonesSealedBy(at.theirs), zonesOf(at.theirs));
}

[[gnu::noinline]] void removeCaptured(SearchNode& at, PointSet doomed) {
    at.mine &= ~doomed;
    at.empty |= doomed;
    at.material -= countPoints(doomed);
    at.myLines = linesBetween(at.mine, at.empty);
    at.theirLines = linesBetween(at.theirs, at.empty);
}

// The side to move takes a stone from `from` to the linked Empty point `to`; the child is seen
// from the other side, who moves next and whose groups without a liberty go. The mover's lines
// lose those of `from` to Empty points and of `to` to the mover's other stones, and gain those
// of `from` to the mover's stones and of `to` to Empty points, the line between the two counted
// both before and after.
template <class Count>
[[gnu::always_inline]] inline void playChild(SearchNode& child, const SearchNode& at, int from, int to) {
    const PointSet step = pointBit(from) | pointBit(to);
    const PointSet aroundFrom = analysisSets.neighbours[from];
    const PointSet aroundTo = analysisSets.neighbours[to];
    child.mine = at.theirs;
    child.theirs = at.mine ^ step;
    child.empty = at.empty ^ step;
    child.material = -at.material;
    child.myLines =
        at.theirLines + Count::points(aroundFrom & at.theirs) - Count::points(aroundTo & at.theirs);
    child.theirLines = at.myLines - Count::points(aroundFrom & at.empty) +
                       Count::points(aroundFrom & at.mine) - Count::points(aroundTo & at.mine) +
                       Count::points(aroundTo & at.empty) + 2;
    const PointSet stones = child.mine;
    PointSet living = stones & linkedTo(child.empty);
    if (living != stones) [[unlikely]] {
        for (PointSet grown; (grown = living | (linkedTo(living) & stones)) != living;) {
            living = grown;
        }
        if (living != stones) {
            removeCaptured(child, stones & ~living);
        }
    }
}

// playChild for any move, as a root move read back from the list might be: the slide and the
// captures on a copy of the five sets.
SearchNode playAnyMove(std::int32_t side, int from, int to) {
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
    PointSet living = stones & linkedTo(sets[Empty]);
    for (PointSet grown; (grown = living | (linkedTo(living) & stones)) != living;) {
        living = grown;
    }
    sets[other] &= living;
    sets[Empty] |= stones & ~living;
    return nodeOf(sets, other);
}

// Bit k: link slot k of the point leads to an Empty point.
[[gnu::always_inline]] inline unsigned emptySlots(int point, PointSet empty) {
#if defined(__SSE2__)
    const __m128i links = _mm_load_si128(reinterpret_cast<const __m128i*>(analysisSets.linkBits[point]));
    const __m128i none =
        _mm_cmpeq_epi32(_mm_and_si128(links, _mm_set1_epi32(static_cast<int>(empty))), _mm_setzero_si128());
    return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(none))) & 0xFu;
#elif defined(__wasm_simd128__)
    const v128_t links = wasm_v128_load(analysisSets.linkBits[point]);
    const v128_t some =
        wasm_i32x4_ne(wasm_v128_and(links, wasm_i32x4_splat(static_cast<int>(empty))), wasm_i32x4_splat(0));
    return static_cast<unsigned>(wasm_i32x4_bitmask(some));
#else
    unsigned slots = 0;
    for (int k = 0; k < LinkSlots; ++k) {
        slots |= (empty & analysisSets.linkBits[point][k]) != 0 ? 1u << k : 0u;
    }
    return slots;
#endif
}

template <class Count>
std::int32_t searchNode(const SearchNode& at, std::int32_t side, std::int32_t depth, std::int32_t alpha,
                        std::int32_t beta);
template <class Count>
std::int32_t searchTop(const SearchNode& at, std::int32_t side, std::int32_t depth, std::int32_t alpha,
                       std::int32_t beta);

// The moves of a node of Black or White, in the order of the stones and of their links. Top: the
// root, or any node at or above iterationDepth, whose moves are replayed from the list and
// recorded in it; otherwise 0 < depth < iterationDepth. Leaf: depth is 1.
template <class Count, bool Top, bool Leaf>
[[gnu::always_inline]] inline std::int32_t searchMoves(const SearchNode& at, std::int32_t side,
                                                       std::int32_t depth, std::int32_t alpha,
                                                       std::int32_t beta) {
    const std::int32_t other = side ^ 1;
    const bool atRoot = Top && depth == iterationDepth;
    const bool replay = atRoot && rootMoves.replay;
    int rootIndex = -1;
    std::int32_t best = -SearchInfinity;
    for (PointSet stones = at.mine; stones != 0; stones &= stones - 1) {
        const int p = lowestPoint(stones);
        for (unsigned slots = emptySlots(p, at.empty); slots != 0; slots &= slots - 1) {
            int from = p;
            int to = analysisSets.linkPoints[p][__builtin_ctz(slots)];
            if (replay) {
                ++rootIndex;
                if (const RootMove* entry = rootMoveAt(rootIndex)) {
                    from = entry->from;
                    to = entry->to;
                }
            }
            SearchNode child;
            if (!Top || ((at.mine & pointBit(from)) && (at.empty & pointBit(to)) &&
                         (analysisSets.neighbours[from] & pointBit(to)))) {
                playChild<Count>(child, at, from, to);
            } else {
                child = playAnyMove(side, from, to);
            }
            std::int32_t value;
            if constexpr (Leaf) {
                ++searchNodeCount; // the leaf's own call, made here
                value = -evaluate(child, other);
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

// zonesHolding of each point alone.
struct PointZones {
    std::uint8_t of[PointCount];
    constexpr PointZones() : of() {
        for (int p = 0; p < PointCount; ++p) {
            for (int z = 0; z < ZoneCount; ++z) {
                if (zones[z].pointSet & pointBit(p)) {
                    of[p] = static_cast<std::uint8_t>(of[p] | 1 << z);
                }
            }
        }
    }
};
constexpr PointZones pointZones;

// searchMoves at depth 1 below the root, the most of the work: the children are evaluated from
// the sets kept per stone and per move, and only a child with a capture is made whole. The side
// to move in the children is the other one; its stones, their lines and zones are the same in
// every child without a capture.
template <class Count>
[[gnu::always_inline]] inline std::int32_t searchLeaves(const SearchNode& at, std::int32_t side,
                                                        std::int32_t alpha, std::int32_t beta) {
    const std::int32_t other = side ^ 1;
    const std::int32_t sign = termSign[other];
    const PointSet next = at.theirs;
    const unsigned nextSeals = zonesSealedBy(next);
    const unsigned nextZones = zonesOf(next);
    // A child's liberty lines are the node's, less and plus the lines of the two points the move
    // swaps (as in playChild): a few 32-bit counts per stone and per leaf, fewer values for the
    // compiler to keep at hand than the line sets were.
    const std::int32_t nextLiberties = at.theirLines;
    const std::int32_t myLiberties = at.myLines;
    const std::int32_t material = sign * StoneWeight * -at.material;
    std::uint64_t leaves = 0;
    std::int32_t best = -SearchInfinity;
    // With alpha <= beta, as in every call the search makes, best alone decides the cut-off; the
    // window closed from the start cuts at the first leaf.
    const std::int32_t limit = alpha > beta ? -SearchInfinity - 1 : beta;
    // The browser's compiled code checks for an interrupt at every turn of a loop, and keeps more
    // of the leaves' values in registers over a longer run of code: there the stones are taken
    // two a turn, and each stone's slots in a row.
#if defined(__wasm__)
#pragma GCC unroll 2
#endif
    for (PointSet stones = at.mine; stones != 0; stones &= stones - 1) {
        const int from = lowestPoint(stones);
        const PointSet moved = at.mine ^ pointBit(from);
        const unsigned movedZones = zonesOf(moved);
        const PointSet opened = at.empty ^ pointBit(from);
        const PointSet around = analysisSets.neighbours[from];
        // The child's liberty margin but for the terms of `to` (the line from `to` to `from`
        // counts on both sides).
        const std::int32_t fromTerms = nextLiberties + Count::points(around & next) - myLiberties +
                                       Count::points(around & at.empty) - Count::points(around & at.mine) - 2;
        unsigned slots = emptySlots(from, at.empty);
        leaves += static_cast<unsigned>(Count::points(slots)); // the leaves' own calls, made here
        // Slot by slot, in the order of the links; natively the loop over the set slots is the
        // quicker.
#if defined(__wasm__)
#pragma GCC unroll 4
        for (int slot = 0; slot < LinkSlots; ++slot) {
            if ((slots >> slot & 1) == 0) {
                continue;
            }
#else
        for (; slots != 0; slots &= slots - 1) {
            const int slot = __builtin_ctz(slots);
#endif
            const int to = analysisSets.linkPoints[from][slot];
            const PointSet empty = opened ^ pointBit(to);
            PointSet living = next & linkedTo(empty);
            if (living != next) [[unlikely]] {
                for (PointSet grown; (grown = living | (linkedTo(living) & next)) != living;) {
                    living = grown;
                }
            }
            std::int32_t value;
            if (living != next) [[unlikely]] {
                SearchNode child;
                playChild<Count>(child, at, from, to);
                value = -evaluate(child, other);
            } else {
                const PointSet theirs = moved ^ pointBit(to);
                const PointSet reach = analysisSets.neighbours[to];
                const std::int32_t liberties = fromTerms + Count::points(reach & at.mine) -
                                               Count::points(reach & next) - Count::points(reach & at.empty);
                value = -sealTerms(material + sign * liberties, nextSeals, nextZones, zonesSealedBy(theirs),
                                   movedZones | pointZones.of[to]);
            }
            if (value > best) {
                best = value;
            }
            if (best > limit) {
                searchNodeCount += leaves - static_cast<unsigned>(Count::points(slots >> slot >> 1));
                return best > alpha ? best : alpha;
            }
        }
    }
    searchNodeCount += leaves;
    return best;
}

template <class Count, bool Top>
[[gnu::always_inline]] inline std::int32_t searchNodeBody(const SearchNode& at, std::int32_t side,
                                                          std::int32_t depth, std::int32_t alpha,
                                                          std::int32_t beta) {
    ++searchNodeCount;
    if (Top && depth == 0) {
        return evaluate(at, side);
    }
    if (searchNodeCount >= nextStopCheck && stopNoticed()) {
        return 0;
    }
    if (depth == 1) {
        return Top ? searchMoves<Count, Top, true>(at, side, depth, alpha, beta)
                   : searchLeaves<Count>(at, side, alpha, beta);
    }
    return searchMoves<Count, Top, false>(at, side, depth, alpha, beta);
}

template <class Count>
std::int32_t searchTop(const SearchNode& at, std::int32_t side, std::int32_t depth, std::int32_t alpha,
                       std::int32_t beta) {
    return searchNodeBody<Count, true>(at, side, depth, alpha, beta);
}

// One copy of the search for each way of counting, the hardware one built for a target with the
// instruction: a distributed binary runs on the plain baseline and uses it where it exists.
// Elsewhere than on x86 the compiler's own count serves.
#if defined(__x86_64__) || defined(__i386__)
template <>
[[gnu::target("popcnt")]] std::int32_t searchNode<HardwareCount>(const SearchNode& at, std::int32_t side,
                                                                 std::int32_t depth, std::int32_t alpha,
                                                                 std::int32_t beta) {
    return searchNodeBody<HardwareCount, false>(at, side, depth, alpha, beta);
}

bool hasPopcount() {
    static const bool supported = __builtin_cpu_supports("popcnt");
    return supported;
}
#else
template <>
std::int32_t searchNode<HardwareCount>(const SearchNode& at, std::int32_t side, std::int32_t depth,
                                       std::int32_t alpha, std::int32_t beta) {
    return searchNodeBody<HardwareCount, false>(at, side, depth, alpha, beta);
}

bool hasPopcount() {
    return true;
}
#endif

template <>
std::int32_t searchNode<TableCount>(const SearchNode& at, std::int32_t side, std::int32_t depth,
                                    std::int32_t alpha, std::int32_t beta) {
    return searchNodeBody<TableCount, false>(at, side, depth, alpha, beta);
}

template <class Count>
std::int32_t searchFrom(std::int32_t side, std::int32_t depth, std::int32_t alpha, std::int32_t beta) {
    for (std::int32_t x : {Black, White}) {
        termSign[x] = (x == Black ? 1 : -1) * (x != analysisSide ? -1 : 1);
    }
    const SearchNode at = nodeOf(analysisSets.ofState, side);
    if (depth > 0 && depth < iterationDepth) {
        return searchNode<Count>(at, side, depth, alpha, beta);
    }
    return searchTop<Count>(at, side, depth, alpha, beta);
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
    return searchFrom<TableCount>(side, depth, alpha, beta);
}

namespace {

// Sorts the list after an iteration and sets it up for the next one to replay.
void rewindRootMoves() {
    rootMoves.lastWritten = -1;
    rootMoves.replay = 1;
    sortRootMoves();
}

bool stoppedChoice(int& from, int& to) {
    lastSearchReport.stopped = true;
    from = -1;
    to = -1;
    return false;
}

} // namespace

bool chooseSearchMove(const Position& position, const OpponentState& state, int& from, int& to) {
    loadAnalysisPosition(position);
    resetRootMoves();
    std::int32_t baseline = evaluatePosition(Black);
    lastSearchReport = {false, baseline, 0, false, -1, false};
    if (state.moveCount <= 1) {
        srand(state.tick);
        int k = rand() % 3;
        if (analysisBoard[openingReplies[k].to].state != Empty) {
            k = (k + 1) % 3;
        }
        // Only a reply that is a move of the board is played; otherwise the move is searched.
        if (isLegalSlide(position.states, Black, openingReplies[k].from, openingReplies[k].to)) {
            from = openingReplies[k].from;
            to = openingReplies[k].to;
            lastSearchReport.opening = true;
            return true;
        }
    }

    const std::int32_t side = analysisSide;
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
        if (iterationDepth > state.level) {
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
    } else if (reversesLastComputerMove(state, best->from, best->to)) {
        if (const RootMove* alternative = nextRootMove(0, false)) {
            played = alternative;
        }
    }
    lastSearchReport.played = static_cast<std::int32_t>(played - rootMoves.moves);
    from = played->from;
    to = played->to;
    return true;
}
