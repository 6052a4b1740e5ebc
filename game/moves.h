// Taps on the board: selection, the move with its sound and redraw, and the hand-over to the
// computer.
#pragma once

#include "game/captures.h"
#include "platform/system/types.h"

#include <cstdint>

constexpr int TapReach = 30; // a tap designates a point closer than this (|dx| + |dy|)
constexpr UINT_PTR ComputerTimer = 666;
constexpr UINT ComputerTimerPeriod = 700;

void handleTap(HWND window, int x, int y);
int findTappedPoint(int x, int y);
bool isTapAcceptable(int point, int selection);
// Says for a screen reader what stands on a point: "point 9, White stone", "point 5, empty",
// and ", selected" for the selected stone.
void sayPoint(int point);
