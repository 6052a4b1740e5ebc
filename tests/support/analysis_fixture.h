// Sets positions up on the analysis board, as a chooser loads them.
#pragma once

#include "game/board.h"
#include "game/board_text.h"
#include "game/game_record.h"
#include "opponent/analysis_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

// A position in boardFromText's letters, and besides D Doomed and # Wall, which no game holds but
// a search leaves behind, with `side` to move.
inline Position positionOf(std::string_view text, std::int32_t side = Black) {
    std::string inGame(text);
    std::replace(inGame.begin(), inGame.end(), 'D', '.');
    std::replace(inGame.begin(), inGame.end(), '#', '.');
    Position position{};
    position.sideToMove = side;
    EXPECT_TRUE(boardFromText(inGame, position.states)) << text;
    for (int p = 0; p < PointCount; ++p) {
        position.states[p] = text[p] == 'D' ? Doomed : text[p] == '#' ? Wall : position.states[p];
    }
    return position;
}

// Loads the analysis board (links included) with the position.
inline void setPosition(std::string_view text, std::int32_t side = Black) {
    loadAnalysisBoard();
    loadAnalysisPosition(positionOf(text, side));
}

// The states of the analysis board as text, in the same letters.
inline std::string analysisText() {
    std::int32_t states[PointCount];
    for (int p = 0; p < PointCount; ++p) {
        states[p] = analysisBoard[p].state;
    }
    return boardToText(states);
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
