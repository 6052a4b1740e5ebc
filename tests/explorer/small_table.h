// The small solve the explorer's tests read: 3 and 4 stones a side, made in about a second, once
// a process.
#pragma once

#include "explorer/table_reader.h"
#include "solve/retrograde.h"

inline const SolvedValues& smallSolve() {
    static const SolvedValues solved = [] {
        SolvedValues s;
        solveThrough(s, 1, 4); // 3-3, 3-4 and 4-3
        return s;
    }();
    return solved;
}

inline const SolvedTable& smallTable() {
    static SolvedTable table;
    if (!table.ready()) {
        table.useValues(smallSolve().view());
    }
    return table;
}
