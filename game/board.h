// The live board: 21 points joined by 36 lines, and the position fields of the game record.
#pragma once

#include <cstdint>

enum PointState : std::int32_t { Black = 0, White = 1, Doomed = 2, Empty = 3, Wall = 4 };

constexpr int PointCount = 21;
constexpr int LinkSlots = 4;

struct BoardPoint {
    std::int32_t x;
    std::int32_t y;
    std::int32_t links[LinkSlots]; // -1 marks a slot without a neighbour; the order is part of the data
    std::int32_t state;
    std::uint8_t reached;
};

extern BoardPoint board[PointCount];

// The opponent of a side: 1 when the side is not 1, else 0.
constexpr std::int32_t opponentOf(std::int32_t side) {
    return side != White ? White : Black;
}
