#include "game/captures.h"

#include "game/board.h"
#include "game/game_record.h"

Position livePosition() {
    Position position;
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = board[p].state;
    }
    position.sideToMove = game.sideToMove;
    return position;
}

void setLivePosition(const Position& position) {
    for (int p = 0; p < PointCount; ++p) {
        board[p].state = position.states[p];
    }
    game.sideToMove = position.sideToMove;
}

void setStartPosition() {
    setLivePosition(startPosition());
}

MoveOutcome playMove(int from, int to) {
    Position position = livePosition();
    const MoveOutcome outcome = playMoveOn(position, from, to);
    setLivePosition(position);
    for (BoardPoint& point : board) {
        point.reached = point.state == game.sideToMove;
    }
    game.selectedPoint = -1;
    if (outcome.gameOver) {
        game.winner = outcome.winner;
        game.status = GameOverPending;
    }
    return outcome;
}
