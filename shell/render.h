// Drawing the board: the picture, the stones, the selection ring and the status line.
#pragma once

#include "platform/types.h"

inline constexpr RECT statusRect = {30, 242, 210, 282};

extern HBITMAP backBuffer;

void drawCircle(HDC dc, int x, int y, int radius);
void drawStones(HDC dc);
// Asks for a repaint of the 22 x 22 square around a point; draws nothing at once.
void invalidatePoint(HWND window, int point);
void prepareBackBuffer(HWND window);
void paintBoard(HWND window);
