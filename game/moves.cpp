#include "game/moves.h"

#include "game/board.h"
#include "game/board_areas.h"
#include "game/game_record.h"
#include "game/handles.h"
#include "platform/system/announce.h"
#include "platform/system/crt.h"
#include "platform/system/sound.h"
#include "platform/system/thread.h"
#include "platform/wm/window.h"

#include <cstdlib>

bool isTapAcceptable(int point, int selection) {
    const std::int32_t state = board[point].state;
    if (selection < 0) {
        return state == game.sideToMove;
    }
    if (point == selection || state == game.sideToMove) {
        return true;
    }
    return isLegalSlide(livePosition().states, game.sideToMove, selection, point);
}

int findTappedPoint(int x, int y) {
    // 64-bit distances: a tap's coordinates come from 16-bit message fields, but the sum of two
    // differences must not overflow whatever a caller passes.
    auto distance = [x, y](int p) {
        return std::llabs(static_cast<long long>(x) - board[p].x) +
               std::llabs(static_cast<long long>(y) - board[p].y);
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

namespace {

// The move in words for a screen reader; the status line says whose turn it is or who won.
void announceMove(std::int32_t side, int from, int to, int capturedCount) {
    WCHAR text[64];
    int length = wsprintfW(text, u"%s moved from %d to %d.", side == White ? u"White" : u"Black", from, to);
    if (capturedCount == 1) {
        wsprintfW(text + length, u" 1 stone came off.");
    } else if (capturedCount > 1) {
        wsprintfW(text + length, u" %d stones came off.", capturedCount);
    }
    platform::announce(text);
}

} // namespace

void sayPoint(int point) {
    if (point < 0 || point >= PointCount) {
        return;
    }
    const std::int32_t state = board[point].state;
    WCHAR text[48];
    wsprintfW(text, u"point %d, %s%s", point,
              state == White ? u"White stone" : (state == Black ? u"Black stone" : u"empty"),
              point == game.selectedPoint && (state == White || state == Black) ? u", selected" : u"");
    platform::announce(text);
}

void handleTap(HWND window, int x, int y) {
    const int oldSelection = game.selectedPoint;
    const int point = findTappedPoint(x, y);
    if (point == -1) {
        return;
    }
    game.selectedPoint = point;
    invalidatePoint(window, point);
    // The player's choice of a stone is said; the computer's move says itself.
    const bool player = board[point].state == White || !game.computerPlays;
    if (oldSelection < 0) {
        if (player) {
            sayPoint(point);
        }
        return;
    }
    if (point == oldSelection) {
        return;
    }
    invalidatePoint(window, oldSelection);
    if (board[point].state == board[oldSelection].state) {
        if (player) {
            sayPoint(point);
        }
        return;
    }

    const std::int32_t mover = board[oldSelection].state;
    const MoveOutcome outcome = playMove(oldSelection, point);
    announceMove(mover, oldSelection, point, outcome.capturedCount);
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
