// The engine's line protocol: one query line in, its answer out.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// The deepest search a query may ask for; the game's deepest level is 8.
constexpr int MaxEngineLevel = 12;

// Writes the answer to one line (several lines for bench) into `answer`, without a final
// newline; prepareEngine (engine/choose.h) has run once before. Returns false when the line was malformed or
// illegal; the answer is then one line starting with "error: ".
bool answerLine(std::string_view line, std::string& answer);

// The longest line the engine takes: a longer one is answered with one error, its rest skipped
// unread, and the next line is read.
constexpr std::size_t MaxLineBytes = 64 * 1024;

// Reads one line without its newline into `line`; false at the end of the input. A line longer
// than MaxLineBytes sets `tooLong` and leaves `line` empty.
bool readLine(std::istream& in, std::string& line, bool& tooLong);
