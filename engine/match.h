// Matches between two levels, played with the game's own choosers: White's moves are chosen on
// the turned board, so each level plays either colour as it plays Black in the game.
#pragma once

#include "game/rules.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The mover that picks a uniformly random legal move; the levels proper are 1 and up.
constexpr int RandomMover = 0;

struct MatchRules {
    int openingPlies = 4; // random plies that open both games of a pair
    int plyCap = 200;     // a game this long is a draw; 0 for no cap
};

// One side of a game: its level and what the game keeps for a computer player.
struct MatchPlayer {
    int level;
    int lastFrom = -1; // its previous move, as points of the board (not turned)
    int lastTo = -1;
    std::int32_t count = 0; // its moves so far
    std::string error = {}; // why the perfect player has no move (no table, or a damaged one)
};

using MatchMove = Slide;

// The player's move for `side` in the position, counted and remembered as the computer's worker
// does. `draw` gives the opening reply's tick and the random mover's pick. {-1, -1}: no move.
MatchMove choosePlayerMove(const std::int32_t states[PointCount], std::int32_t side, MatchPlayer& player,
                           std::uint64_t draw);

enum class GameEnd { Won, PlyCap, Repetition };

struct MatchGame {
    int number; // from 1; in odd games the first level plays White
    int whiteLevel;
    int blackLevel;
    std::int32_t winner; // Black, White, or NoSide for a draw
    GameEnd end;
    int plies;
    std::string board; // the final position, b w or . for points 0..20
    std::vector<MatchMove> moves;
};

// Game `number` of a match between `levelA` and `levelB` under SEED. The same arguments give the
// same game, whatever the length of the match it is part of. False, with a reason in `error`,
// when a mover chose no legal move.
bool playMatchGame(const MatchRules& rules, int levelA, int levelB, std::uint64_t seed, int number,
                   MatchGame& result, std::string& error);

// The first level's results.
struct MatchScore {
    int wins;
    int losses;
    int draws;
    double score; // 0 to 1
    double elo;   // infinite at a score of 0 or 1
    double error; // half the 95 % interval of elo, from the spread of the pairs' results
};

MatchScore scoreMatch(const std::vector<MatchGame>& games);
std::string gameLine(const MatchGame& game);

// The protocol's `match LEVEL_A LEVEL_B GAMES SEED`: a line per game, then the summary.
bool answerMatch(const std::vector<std::string_view>& fields, std::string& answer);
