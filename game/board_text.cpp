#include "game/board_text.h"

bool boardFromText(std::string_view text, std::int32_t states[PointCount], int* badIndex) {
    if (text.size() != PointCount) {
        if (badIndex != nullptr) {
            *badIndex = -1;
        }
        return false;
    }
    for (int p = 0; p < PointCount; ++p) {
        switch (text[p]) {
        case 'b':
            states[p] = Black;
            break;
        case 'w':
            states[p] = White;
            break;
        case '.':
            states[p] = Empty;
            break;
        default:
            if (badIndex != nullptr) {
                *badIndex = p;
            }
            return false;
        }
    }
    return true;
}

std::string boardToText(const std::int32_t states[PointCount]) {
    std::string text(PointCount, '?');
    for (int p = 0; p < PointCount; ++p) {
        switch (states[p]) {
        case Black:
            text[p] = 'b';
            break;
        case White:
            text[p] = 'w';
            break;
        case Empty:
            text[p] = '.';
            break;
        case Doomed:
            text[p] = 'D';
            break;
        case Wall:
            text[p] = '#';
            break;
        default:
            break;
        }
    }
    return text;
}

std::string liveBoardText() {
    std::int32_t states[PointCount];
    for (int p = 0; p < PointCount; ++p) {
        states[p] = board[p].state;
    }
    return boardToText(states);
}
