// Which part of the main window's client area a point or the status line covers: what the rules
// ask to have repainted after a change.
#pragma once

#include "platform/system/types.h"

inline constexpr RECT statusRect = {30, 242, 210, 282};

// Asks for a repaint of the 22 x 22 square around a point; draws nothing at once.
void invalidatePoint(HWND window, int point);
