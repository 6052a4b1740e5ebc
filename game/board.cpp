#include "game/board.h"

#include "game/game_record.h"

#include <initializer_list>

BoardPoint board[PointCount] = {
    {120, 10, {9, -1, 14, 13}, Empty, 0},   {10, 120, {10, -1, 17, 18}, Empty, 0},
    {230, 120, {12, -1, 19, 20}, Empty, 0}, {120, 230, {11, -1, 16, 15}, Empty, 0},
    {120, 120, {5, 6, 8, 7}, Empty, 0},     {120, 85, {9, 4, 8, 7}, Empty, 0},
    {120, 155, {4, 11, 8, 7}, Empty, 0},    {155, 120, {4, 12, 6, 5}, Empty, 0},
    {85, 120, {4, 10, 5, 6}, Empty, 0},     {120, 55, {5, 0, 13, 14}, Empty, 0},
    {55, 120, {8, 1, 18, 17}, Empty, 0},    {120, 185, {6, 3, 16, 15}, Empty, 0},
    {185, 120, {7, 2, 19, 20}, Empty, 0},   {164, 19, {0, 20, 9, -1}, Empty, 0},
    {75, 19, {18, 0, 9, -1}, Empty, 0},     {164, 220, {19, 3, 11, -1}, Empty, 0},
    {75, 220, {3, 17, 11, -1}, Empty, 0},   {19, 164, {16, 1, 10, -1}, Empty, 0},
    {19, 75, {1, 14, 10, -1}, Empty, 0},    {220, 164, {2, 15, 12, -1}, Empty, 0},
    {220, 75, {13, 2, 12, -1}, Empty, 0},
};

void setStartPosition() {
    for (BoardPoint& point : board) {
        point.state = Empty;
    }
    for (int p : {3, 11, 15, 16, 17, 19}) {
        board[p].state = Black;
    }
    for (int p : {0, 9, 13, 14, 18, 20}) {
        board[p].state = White;
    }
    game.sideToMove = White;
}
