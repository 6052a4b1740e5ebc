// The bench suite: 40 positions with Black to move, frozen from games between the levels
// (bench/make_suite.py, seed 20240611). Changing them changes the bench signature.
#include "engine/bench_suite.h"

// Each row gives the board, the last move's from and to points, and the move count. In the first
// row, counting characters from 0, place 17 is empty and place 10 holds a b, which fits a last
// move from 17 to 10. The order of the rows matters too: runBench folds the chosen moves into its
// hash one after another and reports the slowest position by its index here.
const SuitePosition suitePositions[] = {
    {"w..b.w....bbwwwbb.wb.", 17, 10, 2},  {".w...wwb..b.wwwbb..bb", 3, 15, 8},
    {".....bbbb..ww.w.bw.b.", 12, 7, 17},  {".....wbb..bww...bwbb.", 14, 18, 23},
    {"w..b.wb..wb.bw.bb.ww.", 19, 12, 4},  {"..w...bwb.w.bwwbb.bw.", 17, 16, 13},
    {"....bwb.w...w.wbb.bww", 10, 18, 19}, {".bwbwwb.w.b.w..w.....", 11, 3, 28},
    {".wbb.wwb..bb.ww.b...w", 19, 2, 6},   {"wb...wwb..bbb...b.w.w", 18, 1, 12},
    {".w..bw.bw.bbb.w..b..w", 6, 4, 21},   {".w....wb.wbbw.w..b.bb", 6, 11, 27},
    {"ww.b.wb......wwbbb.bw", 11, 6, 2},   {"w..bwb..wbbbwww....b.", 17, 10, 11},
    {".wb.bwwb.w.bw....b..w", 10, 17, 17}, {"w...bw.bb.w.b..b...ww", 11, 15, 23},
    {"w..b...bw.b.w.wbb.wbw", 6, 7, 4},    {".....bbbwwb.w...bwwbw", 11, 6, 10},
    {"...bbb...wbb.....wwbw", 16, 3, 16},  {".b....b..bb..wwwb...b", 11, 6, 25},
    {"wb.b..bw.ww..wwbb..b.", 17, 1, 3},   {"....w..wwwbbb.w...bbw", 17, 10, 12},
    {"..w...w.w.wbbww..bbb.", 1, 17, 18},  {".bbbw.....w.w..wbbw.w", 15, 3, 24},
    {"w.wb.w....bb.wwbb.wb.", 17, 10, 2},  {".w...wbb.wb.b.wb.b.ww", 11, 6, 8},
    {"ww...bwb.wb.w....bwbb", 8, 5, 14},   {".....b.bbww.ww...bwbb", 15, 19, 23},
    {".......bbbw.wwwb.bw.b", 19, 15, 29}, {"....w..b.ww.wwwbbb.bb", 3, 15, 7},
    {".....b.ww.bbbww.bw..b", 15, 11, 16}, {".w..b....bbbb.w..w..b", 6, 11, 22},
    {".w......b.....bbbww.b", 19, 15, 28}, {"ww...w.bb.wbb..b.b.ww", 19, 12, 9},
    {".w.bw.b.bww.w....b.bw", 7, 6, 15},   {"...w.wbwb.wb....b.w.w", 17, 16, 24},
    {"...wwwb.b.wbw...b.w..", 4, 8, 30},   {"wwwb.wb.....w.wb.bbb.", 10, 18, 5},
    {"....bw.ww.b.bb...bwbw", 9, 13, 14},  {"wbb.bw.bwbb..........", 12, 7, 20},
};
// Worked out here because the header declares the array without a size, so sizeof cannot be used
// on it elsewhere. It follows when rows are added or removed.
const int suitePositionCount = static_cast<int>(sizeof suitePositions / sizeof suitePositions[0]);
