#include "shell/keyboard.h"

#include "game/board.h"
#include "platform/shell/keys.h"
#include "platform/wm/keyboard.h"
#include "resources/ids.h"

void setUpKeyboard(HWND hWnd) {
    POINT points[PointCount];
    for (int i = 0; i < PointCount; ++i) {
        points[i] = {board[i].x, board[i].y};
    }
    platform::setKeyboardTargets(hWnd, points, PointCount);
    // None of these is an accelerator's key (Ctrl+A, Ctrl+Q).
    platform::setMenuBarKey('Z', CommandUndo);
    platform::setMenuBarKey('Y', CommandRedo);
    platform::setMenuBarKey('T', CommandQuitGame);
}
