#include "shell/render.h"

#include "game/board.h"
#include "platform/window.h"

HBITMAP backBuffer = nullptr;

void invalidatePoint(HWND window, int point) {
    const RECT square = {board[point].x - 11, board[point].y - 11, board[point].x + 11, board[point].y + 11};
    InvalidateRect(window, &square, FALSE);
}
