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
    for (BoardPoint& point : board) {
        point.reached = 0;
    }
    for (int p = 0; p < PointCount; ++p) {
        if (board[p].state == side && liveLibertyCount(p) > 0) {
            markLiveGroup(p, side);
        }
    }
    for (BoardPoint& point : board) {
        if (point.state == side && !point.reached) {
            point.state = Doomed;
        }
    }
}

MoveOutcome playMove(int from, int to) {
    MoveOutcome outcome;
    board[to].state = game.sideToMove;
    board[from].state = Empty;
    game.selectedPoint = -1;
    game.sideToMove = opponentOf(game.sideToMove);
    captureLiveGroups(game.sideToMove);
    for (int p = 0; p < PointCount; ++p) {
        switch (board[p].state) {
        case Doomed:
            board[p].state = Empty;
            outcome.captured |= 1u << p;
            ++outcome.capturedCount;
            break;
        case White:
            ++outcome.whiteStones;
            break;
        case Black:
            ++outcome.blackStones;
            break;
        default:
            break;
        }
    }
    if (outcome.whiteStones < 3) {
        game.winner = Black;
        game.status = GameOverPending;
        outcome.gameOver = true;
    } else if (outcome.blackStones < 3) {
        game.winner = White;
        game.status = GameOverPending;
        outcome.gameOver = true;
    }
    return outcome;
}

MoveOutcome playMoveOn(std::int32_t states[], std::int32_t side, int from, int to) {
    for (int p = 0; p < PointCount; ++p) {
        board[p].state = states[p];
    }
    game.sideToMove = side;
    const MoveOutcome outcome = playMove(from, to);
    for (int p = 0; p < PointCount; ++p) {
        states[p] = board[p].state;
    }
    return outcome;
}
