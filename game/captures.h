// The move on the live board: the rules of game/rules.h played on the board the player sees.
// Draws and sounds nothing.
#pragma once

#include "game/rules.h"

// The live board's flood-fill primitives.
int liveLibertyCount(int point);
void markLiveGroup(int point, int side);

// Turns every stone of `side` in a group without an Empty neighbour into Doomed, and leaves
// `reached` set on exactly the other stones of `side`.
void captureLiveGroups(int side);

// The live board and its side to move as a position value, and back.
Position livePosition();
void setLivePosition(const Position& position);

// The move itself on the live board, by playMoveOn: the selection is cleared, and a move that
// ends the game sets the winner and GameOverPending. Afterwards `reached` is set on exactly the
// stones of the side now to move.
MoveOutcome playMove(int from, int to);
