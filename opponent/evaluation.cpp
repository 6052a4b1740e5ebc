#include "opponent/evaluation.h"

bool isUnsafeMove(int from, int to) {
    const std::int32_t side = analysisSide;
    const std::int32_t other = opponentOf(side);
    if (analysisBoard[to].state != Empty || analysisBoard[from].state != side) {
        return false;
    }
    setPointState(to, side);
    setPointState(from, Empty);
    for (AnalysisPoint& point : analysisBoard) {
        point.reached = 0;
    }
    setPointState(from, Wall);
    analysisBoard[from].reached = 1;
    const bool trapped = !sideGroupHasLiberty(to);
    setPointState(from, Empty);

    bool unsafe = false;
    if (trapped && from != 4) {
        // An O stone that steps into the vacated point shuts the group's only way out without
        // opening a liberty next to the moved stone.
        for (int n : analysisBoard[from].links) {
            if (n >= 0 && analysisBoard[n].state == other && !areLinked(n, to)) {
                unsafe = true;
            }
        }
    }
    if (isCentralPoint(to) && holdsAllSpokes(other)) {
        unsafe = true;
    }
    setPointState(to, Empty);
    setPointState(from, side);
    return unsafe;
}
