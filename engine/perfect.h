// The solved game in the engine: where the table is found, the probe command, the perfect level
// and the solve and verify commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The perfect player's level number in choose and match (the word `perfect` means it too).
constexpr int PerfectLevel = 100;

// The table given by --table; without it QUINTAROLE_TABLE names it.
void setTablePath(std::string path);

// The table's path from --table or QUINTAROLE_TABLE; empty when neither names one.
std::string tablePathGiven();

// Opens the table on first use; false with the reason (and how to make one) in `error`.
bool tableReady(std::string& error);

// The perfect player's move for `side`; false with a reason when there is no table or no move.
bool choosePerfectMove(const std::int32_t states[], std::int32_t side, std::uint64_t draw, int& from, int& to,
                       std::string& error);

// The table's values of a position and of what a move leaves there, for the side then to move;
// false with the reason when there is no table, it does not hold the position or is damaged.
bool valuesAround(const std::int32_t states[], std::int32_t side, int from, int to, std::uint16_t& before,
                  std::uint16_t& after, std::string& error);

// `probe BOARD SIDE`.
bool answerProbe(const std::vector<std::string_view>& fields, std::string& answer);

// quintarole-engine solve [--threads N] [--stones N] FILE, and solve --verify [--threads N] FILE:
// exit statuses.
int runSolveCommand(const std::vector<std::string>& arguments);
