#include "shell/keyboard.h"

#include "game/board.h"
#include "game/moves.h"
#include "platform/menubar/keys.h"
#include "platform/wm/keyboard.h"
#include "resources/ids.h"

void setUpKeyboard(HWND hWnd) {
    POINT points[PointCount];
    for (int i = 0; i < PointCount; ++i) {
        points[i] = {board[i].x, board[i].y};
    }
    platform::setKeyboardTargets(hWnd, points, PointCount);
    // The targets are the points in their order: the stylus's target is the point's number.
    platform::setKeyboardStylusHook([](HWND, int target) { sayPoint(target); });
    // None of these is an accelerator's key (Ctrl+A, Ctrl+Q).
    platform::setMenuBarKey('Z', CommandUndo);
    platform::setMenuBarKey('Y', CommandRedo);
    platform::setMenuBarKey('T', CommandQuitGame);
}
