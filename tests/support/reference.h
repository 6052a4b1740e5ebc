// A plain, slow, obviously correct version of the computer opponent, written straight from the
// rules over an array of points, to check the fast one against.
#pragma once

#include <cstdint>
#include <string>

namespace reference {

struct Query {
    int states[21];
    int level;
    int lastFrom;
    int lastTo;
    int count;
    std::uint32_t tick;
};

struct RootEntry {
    int from;
    int to;
    int score;
};

struct Result {
    bool moved;
    int from;
    int to;
    bool opening;
    int score; // the value of the last iteration (the static value when none ran)
    int depth;
    std::uint64_t nodes;
    RootEntry roots[22];
    int rootCount;
};

Result choose(const Query& query);

// Black's and White's moves with captures, for making positions.
void playOn(int states[21], int side, int from, int to);

} // namespace reference
