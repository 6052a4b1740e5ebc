#include "game/captures.h"

#include "game/board.h"
#include "game/game_record.h"

int liveLibertyCount(int point) {
    if (point < 0) {
        return 0;
    }
    int count = 0;
    for (int link : board[point].links) {
        if (link >= 0 && board[link].state == Empty) {
            ++count;
        }
    }
    return count;
}

void markLiveGroup(int point, int side) {
    if (board[point].reached) {
        return;
    }
    board[point].reached = 1;
    for (int link : board[point].links) {
        if (link >= 0 && board[link].state == side) {
            markLiveGroup(link, side);
        }
    }
}

void captureLiveGroups(int side) {
    const Position position = livePosition();
    const std::uint32_t surrounded = surroundedStones(position.states, side);
    for (int p = 0; p < PointCount; ++p) {
        const bool doomed = (surrounded >> p) & 1u;
        board[p].reached = board[p].state == side && !doomed;
        if (doomed) {
            board[p].state = Doomed;
        }
    }
}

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
