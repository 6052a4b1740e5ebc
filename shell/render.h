// Drawing the board: the picture, the stones, the selection ring and the status line.
#pragma once

#include "game/board_areas.h"
#include "platform/system/types.h"

extern HBITMAP backBuffer;

void drawCircle(HDC dc, int x, int y, int radius);
void drawStones(HDC dc);
void prepareBackBuffer(HWND window);
void paintBoard(HWND window);
// The next paint says the status line to a screen reader even when its text has not changed.
void sayStatusAgain();
// Says `what` and where the stones stand, for a screen reader: "White on 0, 5. Black on 3."
void sayPosition(LPCWSTR what);
