#include "game/history.h"

#include "game/board_areas.h"
#include "game/game_record.h"
#include "platform/wm/window.h"

HistoryRing history = {};

namespace {

// Copies a stored position onto the live board, repainting only the points that change.
void restorePosition(HWND window, const std::int32_t (&position)[PointCount]) {
    for (int p = 0; p < PointCount; ++p) {
        if (board[p].state != position[p]) {
            board[p].state = position[p];
            invalidatePoint(window, p);
        }
    }
}

void clearSelection(HWND window) {
    if (game.selectedPoint >= 0) {
        invalidatePoint(window, game.selectedPoint);
    }
    game.selectedPoint = -1;
}

} // namespace

void recordPosition(bool reset) {
    if (reset) {
        history.undoCount = 0;
        history.historyIndex = 0;
    } else {
        if (history.undoCount < MaxUndoSteps) {
            ++history.undoCount;
        }
        history.historyIndex = (history.historyIndex + 1) % HistorySlots;
    }
    for (int p = 0; p < PointCount; ++p) {
        history.positions[history.historyIndex][p] = board[p].state;
    }
    history.redoCount = 0;
}

bool undoMove(HWND window) {
    if (history.undoCount <= 0) {
        return false;
    }
    game.sideToMove = White;
    game.status = InPlay;
    InvalidateRect(window, &statusRect, FALSE);
    history.historyIndex = history.historyIndex == 0 ? HistorySlots - 1 : history.historyIndex - 1;
    restorePosition(window, history.positions[history.historyIndex]);
    --history.undoCount;
    ++history.redoCount;
    --game.computerMoveCount;
    game.drawAgreed = 0;
    clearSelection(window);
    game.lastComputerFrom = -1;
    game.lastComputerTo = -1;
    return true;
}

bool redoMove(HWND window) {
    if (history.redoCount <= 0) {
        return false;
    }
    ++history.undoCount;
    --history.redoCount;
    ++game.computerMoveCount;
    if (game.drawAgreed) {
        InvalidateRect(window, &statusRect, FALSE);
        game.drawAgreed = 0;
        game.status = InPlay;
        game.winner = NoSide;
    }
    history.historyIndex = (history.historyIndex + 1) % HistorySlots;
    restorePosition(window, history.positions[history.historyIndex]);
    int whiteStones = 0;
    int blackStones = 0;
    for (const BoardPoint& point : board) {
        whiteStones += point.state == White;
        blackStones += point.state == Black;
    }
    const std::int32_t winner = winnerByStones(whiteStones, blackStones);
    clearSelection(window);
    game.lastComputerFrom = -1;
    game.lastComputerTo = -1;
    game.sideToMove = White;
    if (winner != NoSide) {
        game.status = GameOverPending;
        game.winner = winner;
        InvalidateRect(window, &statusRect, FALSE);
    }
    return true;
}

bool positionDiffersFromHistory() {
    const std::int32_t(&stored)[PointCount] = history.positions[history.historyIndex];
    for (int p = 0; p < PointCount; ++p) {
        if (board[p].state != stored[p]) {
            return true;
        }
    }
    return false;
}
