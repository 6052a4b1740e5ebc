// `review MOVE MOVE ...`: a game from the start position, a line per ply with what the move kept or
// threw away by the table of the solved game, then a line with the end and each side's first
// mistake.
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool answerReview(const std::vector<std::string_view>& fields, std::string& answer);
