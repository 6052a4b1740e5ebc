// The last 55 positions of the current game, for Undo and Redo.
#pragma once

#include "game/board.h"
#include "platform/system/types.h"

#include <cstdint>

constexpr int HistorySlots = 55;
constexpr int MaxUndoSteps = HistorySlots - 1; // the ring holds the current position too

struct HistoryRing {
    std::int32_t positions[HistorySlots][PointCount];
    std::int32_t historyIndex; // slot of the current position
    std::int32_t undoCount;
    std::int32_t redoCount;
};

extern HistoryRing history;

// Stores the live position as the newest entry; with reset, as the only one.
void recordPosition(bool reset);
// Steps back to the previous stored position; false when there is none.
bool undoMove(HWND window);
// Steps forward again after an Undo; false when there is nothing to replay.
bool redoMove(HWND window);
bool positionDiffersFromHistory();
