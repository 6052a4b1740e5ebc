// The analysis panel drawn as pixels beside the handheld's screen: a small board with the best
// moves marked, the value, the moves with their values, the game's moves with their verdicts.
#pragma once

#include "explorer/panel.h"

#include <cstdint>
#include <vector>

namespace app {

// Where a tap on the drawn panel lands: a game line (its ply) or the heading (the live position).
struct PanelLayout {
    struct Line {
        int top;
        int bottom;
        int ply;
    };
    std::vector<Line> gameLines;
    int headingBottom = 0;
};

// Draws `content` into SidePanelWidth x ScreenHeight pixels of 0x00RRGGBB.
PanelLayout drawPanel(const PanelContent& content, std::uint32_t* pixels);

} // namespace app
