#include "support/random_positions.h"

#include "support/reference.h"

#include "game/board.h"
#include "game/board_text.h"

namespace {

int stonesOf(const int states[21], int side) {
    int n = 0;
    for (int p = 0; p < 21; ++p) {
        n += states[p] == side;
    }
    return n;
}

} // namespace

std::vector<std::pair<int, int>> referenceMoves(const int states[21], int side) {
    std::vector<std::pair<int, int>> moves;
    for (int p = 0; p < 21; ++p) {
        if (states[p] != side) {
            continue;
        }
        for (int link : board[p].links) {
            if (link >= 0 && states[link] == Empty) {
                moves.emplace_back(p, link);
            }
        }
    }
    return moves;
}

std::vector<RandomPosition> randomPositions(int count, std::mt19937& random, int pairs) {
    std::vector<RandomPosition> out;
    while (static_cast<int>(out.size()) < count) {
        RandomPosition position;
        boardFromText("w..b.....w.b.wwbbbwbw", position.states);
        const int plies = 1 + 2 * static_cast<int>(random() % static_cast<unsigned>(pairs));
        bool alive = true;
        for (int ply = 0; ply < plies && alive; ++ply) {
            const int side = ply % 2 == 0 ? White : Black;
            const auto moves = referenceMoves(position.states, side);
            if (moves.empty()) {
                alive = false;
                break;
            }
            const auto [from, to] = moves[random() % moves.size()];
            reference::playOn(position.states, side, from, to);
            if (side == Black) {
                position.lastBlackFrom = from;
                position.lastBlackTo = to;
            }
            alive = stonesOf(position.states, Black) >= 3 && stonesOf(position.states, White) >= 3;
        }
        if (alive && !referenceMoves(position.states, Black).empty()) {
            out.push_back(position);
        }
    }
    return out;
}
