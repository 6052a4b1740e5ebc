/*
 * Keeps one global list of scored root moves, which the search fills in visiting order, sorts
 * between iterations and overwrites in place during a replay. The write cursor lastWritten is
 * separate from count, so rewinding it leaves the entries readable.
 */
#include "opponent/root_moves.h"

RootMoveList rootMoves = {};

void resetRootMoves() {
    rootMoves.count = 0;
    rootMoves.lastWritten = -1;
    rootMoves.replay = 0;
}

void recordRootMove(std::int32_t from, std::int32_t to, std::int32_t score, bool keepCount) {
    const std::int32_t index = rootMoves.lastWritten + 1;
    if (index < 0 || index >= RootMoveCapacity) {
        return;
    }
    rootMoves.lastWritten = index;
    // In a replay the entry is already counted: with 5 entries and a rewound cursor, the first
    // write lands on index 0 and count stays 5.
    if (!keepCount) {
        ++rootMoves.count;
    }
    rootMoves.moves[index] = {from, to, score};
}

const RootMove* rootMoveAt(int index) {
    if (index < 0 || index >= rootMoves.count) {
        return nullptr;
    }
    return &rootMoves.moves[index];
}

const RootMove* nextRootMove(int index, bool force) {
    if (index < 0 || index + 1 >= rootMoves.count) {
        return nullptr;
    }
    const RootMove& next = rootMoves.moves[index + 1];
    if (!force && next.score != rootMoves.moves[index].score) {
        return nullptr;
    }
    return &next;
}

void swapRootMoves(int i, int j) {
    const RootMove kept = rootMoves.moves[i];
    rootMoves.moves[i] = rootMoves.moves[j];
    rootMoves.moves[j] = kept;
}

void sortRootMoves() {
    for (int i = 0; i < rootMoves.count; ++i) {
        int candidate = -1;
        std::int32_t candidateScore = -32768;
        for (int j = i; j < rootMoves.count; ++j) {
            if (rootMoves.moves[j].score > candidateScore) {
                candidate = j;
                candidateScore = rootMoves.moves[j].score;
            }
        }
        // The candidate stays -1 when no remaining score exceeds -32768, and those entries keep
        // their places.
        if (candidate != -1 && candidate != i) {
            swapRootMoves(candidate, i);
        }
    }
}
