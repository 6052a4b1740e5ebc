#include "solve/retrograde.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr std::uint16_t NoLevel = 0xFFFF;
constexpr std::uint8_t DrawChild = 1;
constexpr std::uint8_t LossChild = 2;

// What a class keeps while its pair is solved.
struct Work {
    int materialClass;
    std::vector<PositionValue>* values;
    // Moves to positions of the pair whose side to move is not yet known to win, in eighths of a
    // move divided by the position's own symmetries (see the un-move below).
    std::vector<std::uint8_t> counter;
    std::vector<std::uint8_t> blocked;      // a capture leads to a draw or to a loss for the other side
    std::vector<std::uint16_t> maxWinChild; // the slowest win a capture hands the other side
    std::vector<std::uint16_t> pending;     // the ply at which a known win, or a deferred loss, is due
};

// Threads share the values, counters and due plies of a pair: every access to them is atomic and
// relaxed (the threads meet at the end of each ply). The builtins serve every compiler of the tree.
template <typename T> T load(T& place) {
    return __atomic_load_n(&place, __ATOMIC_RELAXED);
}
template <typename T> void store(T& place, T value) {
    __atomic_store_n(&place, value, __ATOMIC_RELAXED);
}
template <typename T> void replace(T& place, T expected, T value) {
    __atomic_compare_exchange_n(&place, &expected, value, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}
template <typename T> T takeFrom(T& place, T amount) {
    return __atomic_fetch_sub(&place, amount, __ATOMIC_RELAXED);
}

void raise(std::atomic<int>& highest, int value) {
    int seen = highest.load(std::memory_order_relaxed);
    while (value > seen && !highest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

struct PairSolver {
    const PointSetTables& t = pointSetTables();
    const PositionIndex& x = positionIndex();
    SolvedValues& solved;
    TableView known;
    Work work[2];
    int classes;
    std::size_t firstSize;
    std::atomic<int> latestPending{0};
    std::atomic<std::size_t> positions{0};

    PairSolver(SolvedValues& s, ClassPair pair) : solved(s) {
        const int a = classOf(pair.fewer, pair.more);
        const int b = classOf(pair.more, pair.fewer);
        classes = a == b ? 1 : 2;
        for (int i = 0; i < classes; ++i) {
            const int c = i == 0 ? a : b;
            const std::size_t size = x.classSize[c];
            solved.values[c].assign(size, DrawValue);
            Work& w = work[i];
            w.materialClass = c;
            w.values = &solved.values[c];
            w.counter.assign(size, 0);
            w.blocked.assign(size, 0);
            w.maxWinChild.assign(size, NoLevel);
            w.pending.assign(size, NoLevel);
        }
        firstSize = x.classSize[a];
        known = solved.view();
    }

    std::size_t total() const { return firstSize + (classes == 2 ? work[1].values->size() : 0); }

    Work& workOf(int materialClass) { return work[work[0].materialClass == materialClass ? 0 : 1]; }

    // Every move is looked at: a capture leads to a smaller class, already solved, or ends the game.
    void start(int i, std::size_t slot) {
        Work& w = work[i];
        PointSet mover;
        PointSet other;
        slotPosition(x, w.materialClass, slot, mover, other);
        PositionValue& value = (*w.values)[slot];
        if (!allGroupsBreathe(t, mover, other)) {
            value = NoPosition;
            return;
        }
        const Canonical self = canonicalise(t, x, mover, other);
        if (self.slot != slot) {
            value = NoPosition;
            return;
        }
        positions.fetch_add(1, std::memory_order_relaxed);
        int inPair = 0;
        int quickestLoss = NoPlies;
        int slowestWin = NoPlies;
        bool draw = false;
        forEachMove(t, mover, other, [&](int, int, const SetSlide& s) {
            if (s.captured == 0) {
                ++inPair;
                return;
            }
            const ChildValue child = childValue(known, s);
            if (isLoss(child.value)) {
                const int plies = pliesOf(child.value);
                quickestLoss = quickestLoss == NoPlies ? plies : std::min(quickestLoss, plies);
            } else if (isWin(child.value)) {
                slowestWin = std::max(slowestWin, pliesOf(child.value));
            } else {
                draw = true;
            }
        });
        w.counter[slot] = static_cast<std::uint8_t>(inPair * (SymmetryCount / self.stabiliser));
        w.blocked[slot] =
            static_cast<std::uint8_t>((draw ? DrawChild : 0) | (quickestLoss != NoPlies ? LossChild : 0));
        if (quickestLoss == 0) {
            value = valueIn(1);
            raise(latestPending, 1);
            return;
        }
        w.maxWinChild[slot] = slowestWin == NoPlies ? NoLevel : static_cast<std::uint16_t>(slowestWin);
        int due = NoPlies;
        if (quickestLoss != NoPlies) {
            due = quickestLoss + 1;
        } else if (inPair == 0 && !draw) {
            // Every move captures and hands the other side a win; a side without any move loses at
            // once (that cannot arise in play: the side to move has a group that breathes).
            due = slowestWin + 1;
        }
        if (due != NoPlies) {
            w.pending[slot] = static_cast<std::uint16_t>(due);
            raise(latestPending, due);
        }
    }

    // The position decided at `plies` tells its predecessors: the side that moved into it.
    void propagate(int i, std::size_t slot, PositionValue value, int plies) {
        PointSet mover;
        PointSet other;
        slotPosition(x, work[i].materialClass, slot, mover, other);
        const bool lost = isLoss(value);
        // The counters count in eighths over a predecessor's own symmetries, so that an un-move
        // seen once for each symmetry of this position pays exactly for the predecessor's moves.
        const int share = lost ? 0 : SymmetryCount / canonicalise(t, x, mover, other).stabiliser;
        const PointSet empty = AllPoints & ~(mover | other);
        for (PointSet stones = other; stones != 0; stones &= stones - 1) {
            const int to = lowestPoint(stones);
            for (PointSet sources = t.links[to] & empty; sources != 0; sources &= sources - 1) {
                const int from = lowestPoint(sources);
                const PointSet before = (other & ~(PointSet{1} << to)) | (PointSet{1} << from);
                // In play the side to move has no group without an Empty neighbour.
                if (!allGroupsBreathe(t, before, mover)) {
                    continue;
                }
                const Canonical q = canonicalise(t, x, before, mover);
                Work& w = workOf(q.materialClass);
                PositionValue& qValue = (*w.values)[q.slot];
                if (lost) {
                    const std::uint16_t due = load(w.pending[q.slot]);
                    if (due > plies + 1) {
                        replace(qValue, DrawValue, valueIn(plies + 1));
                    }
                    continue;
                }
                const auto left = takeFrom(w.counter[q.slot], static_cast<std::uint8_t>(share));
                if (left < share) {
                    __builtin_trap(); // the counters' arithmetic has gone wrong
                }
                if (left != share || w.blocked[q.slot] != 0) {
                    continue;
                }
                const int slowest = w.maxWinChild[q.slot] == NoLevel ? NoPlies : w.maxWinChild[q.slot];
                const int due = std::max(plies, slowest) + 1;
                if (due == plies + 1) {
                    store(qValue, valueIn(due));
                } else {
                    store(w.pending[q.slot], static_cast<std::uint16_t>(due));
                    raise(latestPending, due);
                }
            }
        }
    }

    int run(int threads, const std::function<void(int)>& plyDone) {
        if (plyDone) {
            plyDone(-1);
        }
        parallelRanges(threads, total(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                const int i = k < firstSize ? 0 : 1;
                start(i, i == 0 ? k : k - firstSize);
            }
        });
        int longest = 0;
        for (int plies = 0;; ++plies) {
            std::atomic<std::size_t> decided{0};
            parallelRanges(threads, total(), [&](std::size_t begin, std::size_t end) {
                std::size_t here = 0;
                const PositionValue target = valueIn(plies);
                for (std::size_t k = begin; k < end; ++k) {
                    const int i = k < firstSize ? 0 : 1;
                    const std::size_t slot = i == 0 ? k : k - firstSize;
                    Work& w = work[i];
                    PositionValue v = load((*w.values)[slot]);
                    if (v == DrawValue && load(w.pending[slot]) == plies) {
                        v = target;
                        store((*w.values)[slot], v);
                    }
                    if (v == target) {
                        ++here;
                        propagate(i, slot, v, plies);
                    }
                }
                decided.fetch_add(here, std::memory_order_relaxed);
            });
            if (plyDone) {
                plyDone(plies);
            }
            if (decided.load() != 0) {
                longest = plies;
            } else if (plies >= latestPending.load()) {
                return longest;
            }
        }
    }
};

} // namespace

TableView SolvedValues::view() const {
    TableView v;
    v.bytesPerValue = 2;
    for (int c = 0; c < ClassCount; ++c) {
        v.classData[c] = reinterpret_cast<const std::uint8_t*>(values[c].data());
    }
    return v;
}

void parallelRanges(int threads, std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                    std::size_t piece) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (;;) {
            const std::size_t begin = next.fetch_add(piece, std::memory_order_relaxed);
            if (begin >= count) {
                return;
            }
            body(begin, std::min(count, begin + piece));
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& th : pool) {
        th.join();
    }
}

namespace {

void solvePairs(SolvedValues& solved, int lastPair, int mostStones, int threads,
                const std::function<void(const PairReport&)>& report,
                const std::function<void(const SolveProgress&)>& progress) {
    for (int p = 0; p <= lastPair && p < PairCount; ++p) {
        if (SolveOrder[p].more > mostStones) {
            continue;
        }
        const auto begun = std::chrono::steady_clock::now();
        int plies = 0;
        std::size_t positions = 0;
        {
            PairSolver solver(solved, SolveOrder[p]);
            std::function<void(int)> plyDone;
            if (progress) {
                plyDone = [&](int ply) { progress({p, SolveOrder[p], ply}); };
            }
            plies = solver.run(std::max(1, threads), plyDone);
            positions = solver.positions.load();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        if (report) {
            report({SolveOrder[p], positions, plies, seconds});
        }
    }
}

} // namespace

void solveThrough(SolvedValues& solved, int lastPair, int threads,
                  const std::function<void(const PairReport&)>& report,
                  const std::function<void(const SolveProgress&)>& progress) {
    solvePairs(solved, lastPair, MaxStones, threads, report, progress);
}

void solveStones(SolvedValues& solved, int mostStones, int threads,
                 const std::function<void(const PairReport&)>& report,
                 const std::function<void(const SolveProgress&)>& progress) {
    solvePairs(solved, PairCount - 1, mostStones, threads, report, progress);
}
