// The small classes solved once per test program: a pair is solved the first time a test asks for
// it, over the pairs solved before, and every later test reads the same values.
#pragma once

#include "solve/retrograde.h"

// At least SolveOrder[0] to SolveOrder[lastPair]; a test that changes values works on a copy.
inline const SolvedValues& solvedThrough(int lastPair) {
    static SolvedValues solved;
    static int through = -1;
    if (lastPair > through) {
        solveThrough(solved, lastPair, 4, {}, through + 1);
        through = lastPair;
    }
    return solved;
}
