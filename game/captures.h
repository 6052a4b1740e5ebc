// The move on the live board: the rules of game/rules.h played on the board the player sees.
// Draws and sounds nothing.
#pragma once

#include "game/rules.h"

// The live board and its side to move as a position value, and back.
Position livePosition();
void setLivePosition(const Position& position);
// The live board and the side to move at startPosition().
void setStartPosition();

// The move itself on the live board, by playMoveOn: the selection is cleared, and a move that
// ends the game sets the winner and GameOverPending. Afterwards `reached` is set on exactly the
// stones of the side now to move.
MoveOutcome playMove(int from, int to);
