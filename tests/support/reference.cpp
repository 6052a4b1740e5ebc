#include "reference.h"

#include "game/board.h"

namespace reference {
namespace {

constexpr int B = 0, W = 1, D = 2, E = 3, WALL = 4;

struct Point {
    int links[4];
    int state;
    int reached;
};

Point pts[21];
int S = B; // the side to move, as the game record would hold it
int lastFrom = -1, lastTo = -1, level = 1, moveCount = 0;
std::uint32_t tick = 0;
std::uint64_t nodes = 0;
int iterDepth = 0;

int other(int side) {
    return side != W ? W : B;
}
int O() {
    return other(S);
}

void clearReached() {
    for (Point& p : pts) {
        p.reached = 0;
    }
}

// --- primitives, straight over the array

int libertyCount(int p) {
    if (p < 0) {
        return 0;
    }
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == E) {
            ++n;
        }
    }
    return n;
}

int emptyNeighbours(int p, int list[4]) {
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == E) {
            list[n++] = l;
        }
    }
    return n;
}

int lastEmptyNeighbour(int p) {
    if (p == -1) {
        return -1;
    }
    int found = -1;
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == E) {
            found = l;
        }
    }
    return found;
}

void markGroup(int p, int state) {
    if (pts[p].reached) {
        return;
    }
    pts[p].reached = 1;
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == state) {
            markGroup(l, state);
        }
    }
}

int resolveCaptures(int side, int mode) {
    clearReached();
    for (int p = 0; p < 21; ++p) {
        if (pts[p].state == side && libertyCount(p) != 0) {
            markGroup(p, side);
        }
    }
    int count = 0;
    for (int p = 0; p < 21; ++p) {
        if (pts[p].state == side && !pts[p].reached) {
            ++count;
            if (mode == 1) {
                pts[p].state = D;
            } else if (mode == 2) {
                pts[p].state = E;
            }
        }
    }
    return count;
}

bool sideGroupHasLiberty(int p) {
    if (p == -1 || pts[p].reached) {
        return false;
    }
    pts[p].reached = 1;
    if (libertyCount(p) > 0) {
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == O()) {
            pts[l].reached = 1;
        }
    }
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == S && sideGroupHasLiberty(l)) {
            return true;
        }
    }
    return false;
}

bool areLinked(int p, int q) {
    for (int k = 0; k < 4; ++k) {
        if (pts[p].links[k] == q) {
            return true;
        }
    }
    return false;
}

bool hemmedByOpponent(int p) {
    if (p < 0) {
        return true;
    }
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == O()) {
            ++n;
        }
    }
    return n == 3 || n == 4;
}

bool hasFriendlyNeighbour(int p) {
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == S) {
            return true;
        }
    }
    return false;
}

bool hasOpponentNeighbour(int p, bool includeMarked) {
    if (p < 0) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == O() && (pts[l].reached != 1 || includeMarked)) {
            return true;
        }
    }
    return false;
}

bool linkHoldsOpponent(int p) {
    for (int k = 0; k < 4; ++k) {
        const int l = pts[p].links[k];
        if (l != -1 && pts[l].state == O()) {
            return true;
        }
    }
    return false;
}

// --- patterns, from the zone and spoke tables

const int zonePoints[5][5] = {
    {0, 13, 14, 9, -1}, {1, 18, 10, 17, -1}, {2, 20, 12, 19, -1}, {3, 11, 15, 16, -1}, {4, 5, 6, 7, 8}};
const int zoneExits[5][4][2] = {{{9, 5}, {13, 20}, {14, 18}, {-1, -1}},
                                {{10, 8}, {17, 16}, {18, 14}, {-1, -1}},
                                {{20, 13}, {12, 7}, {19, 15}, {-1, -1}},
                                {{11, 6}, {15, 19}, {16, 17}, {-1, -1}},
                                {{5, 9}, {6, 11}, {7, 12}, {8, 10}}};

bool zoneContains(int zone, int state) {
    if (zone >= 4) {
        zone = 4;
    }
    for (int i = 0; i < 5; ++i) {
        const int p = zonePoints[zone][i];
        if (p != -1 && pts[p].state == state) {
            return true;
        }
    }
    return false;
}

bool seals(int side, int zone) {
    for (int k = 0; k < 4; ++k) {
        const int a = zoneExits[zone][k][0];
        if (a == -1) {
            continue;
        }
        const int b = zoneExits[zone][k][1];
        if (pts[a].state != side && pts[b].state != side) {
            return false;
        }
    }
    return true;
}

bool isExitEnd(int point, int zone) {
    for (int k = 0; k < 4; ++k) {
        if (zoneExits[zone][k][0] != -1 &&
            (zoneExits[zone][k][0] == point || zoneExits[zone][k][1] == point)) {
            return true;
        }
    }
    return false;
}

bool isCentralPoint(int p) {
    return p >= 4 && p <= 8;
}

bool holds(int side, int p) {
    return pts[p].state == side;
}

bool holdsAllSpokes(int side) {
    return (holds(side, 5) || holds(side, 9)) && (holds(side, 6) || holds(side, 11)) &&
           (holds(side, 7) || holds(side, 12)) && (holds(side, 8) || holds(side, 10));
}

int singleOpenSpoke(int side) {
    const int inner[4] = {5, 7, 8, 6};
    const int middle[4] = {9, 12, 10, 11};
    int candidate = -1;
    for (int i = 0; i < 4; ++i) {
        if (!holds(side, inner[i]) && !holds(side, middle[i])) {
            if (candidate != -1) {
                return -1;
            }
            candidate = middle[i];
        }
    }
    return candidate;
}

int sealedZone(int point, bool anywhere, int side) {
    for (int z = 0; z < 5; ++z) {
        if ((anywhere || isExitEnd(point, z)) && seals(side, z)) {
            return z;
        }
    }
    return -1;
}

bool sealsOpponentZone(int side) {
    for (int z = 0; z < 5; ++z) {
        if (zoneContains(z, other(side)) && seals(side, z)) {
            return true;
        }
    }
    return false;
}

bool reachesZoneCore(int from, int to, int zone) {
    if (zone <= 3) {
        return to == zone;
    }
    return to == 4 || (to >= 5 && to <= 8 && from >= 9 && from <= 12);
}

bool stepsOutToSpoke(int from, int to) {
    return from >= 5 && from <= 8 && to >= 9 && to <= 12;
}

// --- Novice

bool reverses(int from, int to) {
    return to == lastFrom && from == lastTo;
}

bool spokeEndOrCentre(int p) {
    return p == 0 || p == 1 || p == 2 || p == 3 || p == 4;
}

// Twice 24 less O's liberties, and S's liberties when S has no more stones than O. A side down to
// three stones against four or more no longer looks at O's liberties at all, and avoids the
// spokes' ends and the centre by 2.
int libertyScore(int to) {
    int sStones = 0, oStones = 0, sLib = 0, oLib = 0;
    for (int p = 0; p < 21; ++p) {
        if (pts[p].state == S) {
            ++sStones;
            sLib += libertyCount(p);
        } else if (pts[p].state == O()) {
            ++oStones;
            oLib += libertyCount(p);
        }
    }
    const bool downToThree = sStones <= 3 && oStones >= 4;
    int score = downToThree ? 2 * 24 : 2 * (24 - oLib);
    if (sStones <= oStones) {
        score += sLib;
    }
    if (downToThree && spokeEndOrCentre(to)) {
        score -= 2;
    }
    return score;
}

bool movedStoneTrapped(int from, int to) {
    if (libertyCount(to) > 1) {
        return false;
    }
    clearReached();
    pts[from].state = WALL;
    pts[from].reached = 1;
    const bool found = sideGroupHasLiberty(to);
    pts[from].state = E;
    if (found) {
        return false;
    }
    if (from == 4) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        const int l = pts[from].links[k];
        if (l != -1 && pts[l].state == O() && !areLinked(l, to)) {
            return true;
        }
    }
    return false;
}

bool strandsNeighbours(int from, int to) {
    pts[to].state = E;
    pts[from].state = S;
    if (!hasFriendlyNeighbour(from)) {
        return false;
    }
    pts[from].state = WALL;
    pts[to].state = WALL;
    clearReached();
    for (int k = 0; k < 4; ++k) {
        const int l = pts[from].links[k];
        if (l != -1 && pts[l].state == S && sideGroupHasLiberty(l)) {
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
    for (int k = 0; k < 4; ++k) {
        const int l = pts[e].links[k];
        if (l != -1 && pts[l].state == O() && !areLinked(l, point)) {
            return true;
        }
    }
    return false;
}

void tryNoviceMove(int from, int to, int& bestScore, int& bestFrom, int& bestTo) {
    if (to == -1 || pts[to].state != E) {
        return;
    }
    pts[from].state = E;
    pts[to].state = S;
    int score = libertyScore(to);
    if (to == 4 && hemmedByOpponent(4)) {
        score = -10;
    }
    if (reverses(from, to)) {
        score -= 9;
    }
    const int n = resolveCaptures(O(), 0);
    if (n > 0) {
        score += 2000 * n;
    }
    if (movedStoneTrapped(from, to)) {
        score -= 800;
    } else {
        score += 1;
    }
    if (strandsNeighbours(from, to)) {
        score -= 900;
    } else if (linkHoldsOpponent(from)) {
        pts[to].state = S;
        pts[from].state = O();
        const int z = sealedZone(to, true, O());
        if (z != -1 && zoneContains(z, S)) {
            score -= 39;
        }
    }
    pts[to].state = S;
    pts[from].state = E;
    const int z = sealedZone(to, true, S);
    if (z != -1 && zoneContains(z, O()) && reachesZoneCore(from, to, z)) {
        score += 88;
    }
    const int z2 = sealedZone(to, false, S);
    if (z2 != -1 && zoneContains(z2, O())) {
        if (!stepsOutToSpoke(from, to)) {
            score += 40;
        }
    }
    const int p = singleOpenSpoke(O());
    if (p != -1) {
        if (to == p) {
            score += 4;
        } else if (from == p && linkHoldsOpponent(from) && zoneContains(4, S)) {
            score -= 900;
        }
    }
    if (score > bestScore) {
        bestScore = score;
        bestFrom = from;
        bestTo = to;
    }
    pts[to].state = E;
    pts[from].state = S;
}

bool chooseNovice(int& bestFrom, int& bestTo) {
    int bestScore = -32767;
    bestFrom = -1;
    bestTo = -1;
    for (int i = 0; i <= 20; ++i) {
        if (pts[i].state != S || libertyCount(i) <= 0) {
            continue;
        }
        int e = -1;
        if (libertyCount(i) == 1 && lastLibertyThreatened(i, e)) {
            clearReached();
            pts[e].state = WALL;
            pts[e].reached = 1;
            if (sideGroupHasLiberty(i)) {
                pts[e].state = E;
            } else {
                clearReached();
                pts[i].reached = 1;
                pts[e].state = WALL;
                const bool lives = sideGroupHasLiberty(e);
                pts[e].state = E;
                if (lives) {
                    int s = 500;
                    if (singleOpenSpoke(O()) == i && linkHoldsOpponent(i) && zoneContains(4, S)) {
                        s = -400;
                    }
                    if (s > bestScore) {
                        bestScore = s;
                        bestFrom = i;
                        bestTo = e;
                    }
                } else if (bestScore < -800) {
                    bestScore = -800;
                    bestFrom = i;
                    bestTo = e;
                }
            }
        }
        for (int k = 0; k < 4; ++k) {
            tryNoviceMove(i, pts[i].links[k], bestScore, bestFrom, bestTo);
        }
    }
    return bestFrom != -1;
}

// --- evaluation and safety

int evaluate(int side) {
    int blacks = 0, whites = 0, blackLib = 0, whiteLib = 0;
    for (int p = 0; p < 21; ++p) {
        if (pts[p].state == B) {
            ++blacks;
            blackLib += libertyCount(p);
        } else if (pts[p].state == W) {
            ++whites;
            whiteLib += libertyCount(p);
        }
    }
    int margin = 512 * (blacks - whites) + (blackLib - whiteLib);
    if (side != S) {
        margin = -margin;
    }
    if (sealsOpponentZone(side)) {
        margin += 200;
    }
    if (sealsOpponentZone(other(side))) {
        margin -= 200;
    }
    return margin;
}

bool isUnsafeMove(int from, int to) {
    if (pts[to].state != E) {
        return false;
    }
    if (pts[from].state != S) {
        return false;
    }
    pts[to].state = S;
    pts[from].state = E;
    clearReached();
    pts[from].state = WALL;
    pts[from].reached = 1;
    const bool trapped = !sideGroupHasLiberty(to);
    pts[from].state = E;
    bool unsafe = false;
    if (trapped) {
        for (int k = 0; k < 4; ++k) {
            const int n = pts[from].links[k];
            if (n != -1 && pts[n].state == O() && !areLinked(n, to) && from != 4) {
                unsafe = true;
            }
        }
    }
    if (isCentralPoint(to) && holdsAllSpokes(O())) {
        unsafe = true;
    }
    pts[to].state = E;
    pts[from].state = S;
    return unsafe;
}

// --- root list

RootEntry list[22];
int listCount = 0, listLast = -1;
bool listReplay = false;

void resetList() {
    listCount = 0;
    listLast = -1;
    listReplay = false;
}

void record(int from, int to, int score, bool keepCount) {
    listLast += 1;
    if (!keepCount) {
        listCount += 1;
    }
    list[listLast] = {from, to, score};
}

const RootEntry* at(int i) {
    return i >= 0 && i < listCount ? &list[i] : nullptr;
}

const RootEntry* next(int i, bool force) {
    if (i >= 0 && i + 1 < listCount && (force || list[i + 1].score == list[i].score)) {
        return &list[i + 1];
    }
    return nullptr;
}

void sortList() {
    for (int i = 0; i < listCount; ++i) {
        int candidate = -1;
        int candidateScore = -32768;
        for (int j = i; j < listCount; ++j) {
            if (list[j].score > candidateScore) {
                candidate = j;
                candidateScore = list[j].score;
            }
        }
        if (candidate != i) {
            const RootEntry t = list[i];
            list[i] = list[candidate];
            list[candidate] = t;
        }
    }
}

// --- search

int alphaBeta(int side, int depth, int alpha, int beta) {
    ++nodes;
    if (depth == 0) {
        return evaluate(side);
    }
    int best = -32767;
    int rootIndex = -1;
    for (int p = 0; p <= 20; ++p) {
        if (pts[p].state != side) {
            continue;
        }
        int targets[4];
        const int n = emptyNeighbours(p, targets);
        for (int i = 0; i < n; ++i) {
            int from = p, to = targets[i];
            if (depth == iterDepth && listReplay) {
                rootIndex += 1;
                from = at(rootIndex)->from;
                to = at(rootIndex)->to;
            }
            int saved[21];
            for (int q = 0; q < 21; ++q) {
                saved[q] = pts[q].state;
            }
            pts[to].state = pts[from].state;
            pts[from].state = E;
            resolveCaptures(other(side), 2);
            const int value = -alphaBeta(other(side), depth - 1, -beta, -alpha);
            if (value > best) {
                best = value;
            }
            if (depth == iterDepth) {
                record(from, to, value, listReplay);
            }
            if (best > alpha) {
                alpha = best;
            }
            for (int q = 0; q < 21; ++q) {
                pts[q].state = saved[q];
            }
            if (alpha > beta) {
                return alpha;
            }
        }
    }
    return best;
}

std::uint32_t randState = 0;
void seed(std::uint32_t s) {
    randState = s;
}
int draw() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

const int replies[3][2] = {{11, 6}, {17, 10}, {19, 12}};

bool chooseSearch(Result& r) {
    resetList();
    int baseline = evaluate(B);
    r.score = baseline;
    if (moveCount <= 1) {
        seed(tick);
        int k = draw() % 3;
        if (pts[replies[k][1]].state != E) {
            k = (k + 1) % 3;
        }
        // A reply that is no move of the board gives way to the search.
        if (pts[replies[k][0]].state == B && pts[replies[k][1]].state == E) {
            r.from = replies[k][0];
            r.to = replies[k][1];
            r.opening = true;
            return true;
        }
    }
    int score = 0;
    iterDepth = 1;
    while (true) {
        score = alphaBeta(S, iterDepth, -32767, 32767);
        listLast = -1;
        listReplay = true;
        sortList();
        r.score = score;
        r.depth = iterDepth;
        const int change = score - baseline;
        if (change >= 210 || change < -210) {
            break;
        }
        baseline = score;
        iterDepth += 1;
        if (iterDepth > level) {
            break;
        }
    }
    const RootEntry* best = at(0);
    if (best == nullptr || pts[best->from].state != S || pts[best->to].state != E) {
        resetList();
        iterDepth = 1;
        alphaBeta(S, 1, -32767, 32767);
        listLast = -1;
        listReplay = true;
        sortList();
        best = at(0);
    }
    if (best == nullptr) {
        return false;
    }
    const RootEntry* played = best;
    if (score - baseline < -210) {
        played = nullptr;
        for (int i = 0; i < listCount; ++i) {
            if (!isUnsafeMove(list[i].from, list[i].to)) {
                played = &list[i];
                break;
            }
        }
        if (played == nullptr) {
            played = best;
        }
    } else if (reverses(best->from, best->to) && next(0, false) != nullptr) {
        played = next(0, false);
    }
    r.from = played->from;
    r.to = played->to;
    return true;
}

} // namespace

Result choose(const Query& query) {
    for (int p = 0; p < 21; ++p) {
        for (int k = 0; k < 4; ++k) {
            pts[p].links[k] = board[p].links[k];
        }
        pts[p].state = query.states[p];
        pts[p].reached = 0;
    }
    S = B;
    lastFrom = query.lastFrom;
    lastTo = query.lastTo;
    level = query.level;
    moveCount = query.count;
    tick = query.tick;
    nodes = 0;
    Result r{};
    r.from = r.to = -1;
    if (level < 2) {
        r.moved = chooseNovice(r.from, r.to);
    } else {
        r.moved = chooseSearch(r);
        r.rootCount = listCount;
        for (int i = 0; i < listCount; ++i) {
            r.roots[i] = list[i];
        }
    }
    r.nodes = nodes;
    for (int p = 0; p < 21; ++p) {
        if (pts[p].state != query.states[p]) {
            r.moved = false; // the board must come back as it was
            r.from = r.to = -2;
        }
    }
    return r;
}

void playOn(int states[21], int side, int from, int to) {
    for (int p = 0; p < 21; ++p) {
        for (int k = 0; k < 4; ++k) {
            pts[p].links[k] = board[p].links[k];
        }
        pts[p].state = states[p];
    }
    pts[to].state = side;
    pts[from].state = E;
    resolveCaptures(other(side), 2);
    for (int p = 0; p < 21; ++p) {
        states[p] = pts[p].state;
    }
}

} // namespace reference
