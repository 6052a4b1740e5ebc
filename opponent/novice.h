// The Novice level: every move of S tried one ply deep and scored, no look-ahead.
#pragma once

#include "opponent/computer_move.h"

#include <cstdint>

// Loads the position into the analysis board; writes the best-scoring move of its side to move
// and returns true; writes -1 -1 and returns false when S has no stone with an Empty linked point.
bool chooseNoviceMove(const Position& position, const OpponentState& state, int& bestFrom, int& bestTo);
// The escape of a stone whose last liberty O can take: records a step into that liberty at 500
// (-400 when it leaves O's single open spoke by the centre) if it saves the stone, at -800 if not.
void tryNoviceEscape(int point, std::int32_t& bestScore, int& bestFrom, int& bestTo);
// Scores from-to on the analysis board and records it when it beats bestScore; the board is as
// before afterwards.
void tryNoviceMove(const OpponentState& state, int from, int to, std::int32_t& bestScore, int& bestFrom,
                   int& bestTo);
std::int32_t libertyScore(int to);
bool movedStoneTrapped(int from, int to);
bool strandsNeighbours(int from, int to);
bool lastLibertyThreatened(int point, int& liberty);
