// The move itself and its captures: what the game and the engine share. Draws and sounds nothing.
#pragma once

#include <cstdint>

int liveLibertyCount(int point);
void markLiveGroup(int point, int side);
void captureLiveGroups(int side);

struct MoveOutcome {
    std::uint32_t captured = 0; // bit p set: the stone on point p was taken off
    int capturedCount = 0;
    int whiteStones = 0;
    int blackStones = 0;
    bool gameOver = false;
};

// The move itself, for the game and the engine alike: the stone on `from` (the side to move's)
// goes to the Empty point `to`, the side to move changes, the new side's groups without an Empty
// neighbour come off, and a side left with fewer than three stones loses. Draws and sounds nothing.
MoveOutcome playMove(int from, int to);

// The same move on a position held apart from the live board (the engine's): the live board takes
// `states` with `side` to move, the move is played there, and `states` takes the result.
MoveOutcome playMoveOn(std::int32_t states[], std::int32_t side, int from, int to);
