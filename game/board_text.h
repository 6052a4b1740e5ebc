// A position as text, one character a point from 0 to 20: 'b' Black, 'w' White, '.' Empty. What
// the engine's protocol, the bench suite and the tests read and write.
#pragma once

#include "game/board.h"

#include <cstdint>
#include <string>
#include <string_view>

// Reads a position of exactly PointCount characters, each b, w or '.'. On failure `states` may be
// partly written and `badIndex` (when given) is the first character that is wrong, or -1 when the
// length is.
bool boardFromText(std::string_view text, std::int32_t states[PointCount], int* badIndex = nullptr);

// Writes the states of the points; a state that text cannot carry in a game shows as 'D' (Doomed),
// '#' (Wall) or '?', so that a test's message tells it apart from an empty point.
std::string boardToText(const std::int32_t states[PointCount]);

// The live board's position.
std::string liveBoardText();
