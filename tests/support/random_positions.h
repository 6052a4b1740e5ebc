// Positions from random play under the tests' own reference rules, for the tests that compare
// two ways of doing one thing on many positions.
#pragma once

#include <random>
#include <vector>

struct RandomPosition {
    int states[21];
    int lastBlackFrom = -1; // Black's last move in the play that led here, -1 -1 for none
    int lastBlackTo = -1;
};

// Positions with Black to move, reached from the start by an odd number of random plies, at most
// 2 * pairs - 1 (White moves first and last); kept only when both sides have three stones and
// Black has a move.
std::vector<RandomPosition> randomPositions(int count, std::mt19937& random, int pairs);

// The legal slides of `side`, as the tests' reference rules see them.
std::vector<std::pair<int, int>> referenceMoves(const int states[21], int side);
