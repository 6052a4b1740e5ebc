// The engine's line protocol: one query line in, its answer out.
#pragma once

#include <string>
#include <string_view>

// The deepest search a query may ask for; the game's deepest level is 8.
constexpr int MaxEngineLevel = 12;

// Writes the answer to one line (several lines for bench) into `answer`, without a final
// newline. Returns false when the line was malformed or illegal; the answer is then one line
// starting with "error: ".
bool answerLine(std::string_view line, std::string& answer);
