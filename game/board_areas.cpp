#include "game/board_areas.h"

#include "game/board.h"
#include "platform/wm/window.h"

namespace {

constexpr int PointSquareHalf = 11;

} // namespace

void invalidatePoint(HWND window, int point) {
    const RECT square = {board[point].x - PointSquareHalf, board[point].y - PointSquareHalf,
                         board[point].x + PointSquareHalf, board[point].y + PointSquareHalf};
    InvalidateRect(window, &square, FALSE);
}
