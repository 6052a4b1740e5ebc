// The program's keys beyond its accelerators: the board's points for the keyboard stylus, and
// Ctrl+Z, Ctrl+Y and Ctrl+T for the menu bar's Undo, Redo and T buttons.
#pragma once

#include "platform/wm/window.h"

void setUpKeyboard(HWND hWnd);
