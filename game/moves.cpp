#include "game/moves.h"

#include "game/board.h"
#include "game/game_record.h"
#include "opponent/computer_thread.h"
#include "shell/shell_state.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "shell/render.h"

#include <cstdlib>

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

bool isTapAcceptable(int point, int selection) {
    const std::int32_t state = board[point].state;
    if (selection < 0) {
        return state == game.sideToMove;
    }
    if (point == selection || state == game.sideToMove) {
        return true;
    }
    if (state != Empty) {
        return false;
    }
    for (int link : board[selection].links) {
        if (link == point) {
            return true;
        }
    }
    return false;
}

int findTappedPoint(int x, int y) {
    // 64-bit distances: a tap's coordinates come from 16-bit message fields, but the sum of two
    // differences must not overflow whatever a caller passes.
    auto distance = [x, y](int p) {
        return std::llabs(static_cast<long long>(x) - board[p].x) + std::llabs(static_cast<long long>(y) - board[p].y);
    };
    int best = 0;
    long long bestDistance = distance(0);
    for (int p = 1; p < PointCount; ++p) {
        const long long d = distance(p);
        if (d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    if (bestDistance >= TapReach) {
        return -1;
    }
    return isTapAcceptable(best, game.selectedPoint) ? best : -1;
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

void handleTap(HWND window, int x, int y) {
    const int oldSelection = game.selectedPoint;
    const int point = findTappedPoint(x, y);
    if (point == -1) {
        return;
    }
    game.selectedPoint = point;
    invalidatePoint(window, point);
    if (oldSelection < 0 || point == oldSelection) {
        return;
    }
    invalidatePoint(window, oldSelection);
    if (board[point].state == board[oldSelection].state) {
        return;
    }

    const MoveOutcome outcome = playMove(oldSelection, point);
    for (int p = 0; p < PointCount; ++p) {
        if (outcome.captured & (1u << p)) {
            invalidatePoint(window, p);
        }
    }
    if (outcome.capturedCount > 0) {
        PlaySoundW(u"IDR_REMOVED", appInstance, SND_RESOURCE | SND_ASYNC);
    } else {
        MessageBeep(MB_OK);
    }
    InvalidateRect(window, &statusRect, FALSE);
    if (outcome.gameOver) {
        return;
    }

    if (game.sideToMove == Black && game.computerPlays) {
        game.setThinking(true);
        SetTimer(window, ComputerTimer, ComputerTimerPeriod, nullptr);
        SetEvent(computerEvent);
    }
}
