// Sets positions up on the live board and the analysis board, as the worker does before a move.
#pragma once

#include "game/board.h"
#include "game/game_record.h"
#include "opponent/analysis_board.h"

#include <string>
#include <string_view>

// 21 characters for points 0..20: b Black, w White, . Empty, D Doomed, # Wall. Loads the board
// (links included) and puts `side` to move.
inline void setPosition(std::string_view text, std::int32_t side = Black) {
    for (int p = 0; p < PointCount; ++p) {
        const char c = text[p];
        board[p].state = c == 'b' ? Black : c == 'w' ? White : c == 'D' ? Doomed : c == '#' ? Wall : Empty;
    }
    loadAnalysisBoard();
    game.sideToMove = side;
}

// The states of the analysis board as text, in the same letters.
inline std::string analysisText() {
    std::string text(PointCount, '?');
    for (int p = 0; p < PointCount; ++p) {
        text[p] = "bwD.#"[analysisBoard[p].state];
    }
    return text;
}

inline constexpr std::string_view StartPosition = "w..b.....w.b.wwbbbwbw";

#include <initializer_list>

// Black and White stones on the given points, every other point Empty, `side` to move.
inline void place(std::initializer_list<int> black, std::initializer_list<int> white,
                  std::int32_t side = Black) {
    std::string text(PointCount, '.');
    for (int p : black) {
        text[p] = 'b';
    }
    for (int p : white) {
        text[p] = 'w';
    }
    setPosition(text, side);
}
