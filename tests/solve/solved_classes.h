// The small classes solved once per test program: a pair is solved the first time a test asks for
// it, over the pairs solved before, and every later test reads the same values.
#pragma once

#include "solve/retrograde.h"

// At least the pairs SolveOrder[0] to SolveOrder[lastPair] of at most `mostStones` stones a side
// (a capture never leads to more). A test that changes values works on a copy.
inline const SolvedValues& solvedPairs(int lastPair, int mostStones = MaxStones) {
    static SolvedValues solved;
    static bool done[PairCount] = {};
    for (int p = 0; p <= lastPair && p < PairCount; ++p) {
        if (!done[p] && SolveOrder[p].more <= mostStones) {
            solveOnward(solved, p, p, 4);
            done[p] = true;
        }
    }
    return solved;
}
