// The solved game put in a player's terms: a position's value for the side to move and every
// legal move with the result it keeps, best first; a game's moves with their verdicts and each
// side's first mistake. Values here are always the mover's: a move's value is what the side that
// plays it gets, counted in plies from the position it is played in.
#pragma once

#include "explorer/table_reader.h"

#include <string>
#include <vector>

enum class AnalysisState {
    Values,
    NoTable,
    NotHeld, // a position the table does not hold
    Damaged,
    GameOver, // the side to move has lost by stones: nothing to analyse
};

struct MoveResult {
    int from;
    int to;
    PositionValue value; // for the side that plays it
};

struct PositionAnalysis {
    AnalysisState state = AnalysisState::NoTable;
    std::string why; // what is missing, when state is not Values
    Position position{};
    PositionValue value = DrawValue; // for the side to move
    std::vector<MoveResult> moves;   // best first
};

// A child's value for the side then to move, as the value of the move for the side that played it.
constexpr PositionValue moverValue(PositionValue child) {
    return isDecided(child) ? valueIn(pliesOf(child) + 1) : child;
}

// The winner by stones (a side with fewer than FewestStones has lost), NoSide while both have enough.
std::int32_t winnerOnStones(const Position& position);
inline bool gameIsOver(const Position& position) {
    return winnerOnStones(position) != NoSide;
}

PositionAnalysis analysePosition(const SolvedTable& table, const Position& position);

enum class Verdict {
    Kept,      // kept the win, or the draw
    ThrewWin,  // from a win to a draw or a loss
    ThrewDraw, // from a draw to a loss
    FromLost,  // played from a lost position
    Unknown,   // the table could not say
};

struct PlyReview {
    int ply; // 1 for the game's first move
    std::int32_t side;
    int from;
    int to;
    AnalysisState state;  // Values when `before` and `after` are known
    PositionValue before; // the position's value for the mover
    PositionValue after;  // the move's value for the mover
    bool best;            // among the moves that keep the best result in the fewest or most plies
    Verdict verdict;
};

struct GameReview {
    std::vector<PlyReview> plies;
    int firstMistake[2] = {-1, -1};              // by side (Black, White): the ply, -1 for none
    AnalysisState state = AnalysisState::Values; // Damaged or NoTable when the review could not be made
    std::string why;
};

// The game since its start position: the positions in order, and the moves between them.
class GameLine {
  public:
    explicit GameLine(const Position& start);

    // Plays a legal move of the side to move on the last position; false when it is not legal
    // or the game is over.
    bool play(int from, int to);

    // Brings the line up to a position seen on a live board: a move or two on from the last, a
    // step back to an earlier position (Undo), or else a new start.
    void follow(const Position& seen);

    const std::vector<Position>& positions() const { return positions_; }
    const std::vector<Slide>& moves() const { return moves_; }

  private:
    std::vector<Position> positions_;
    std::vector<Slide> moves_;
};

GameReview reviewGame(const SolvedTable& table, const GameLine& line);

// Words: "White wins in 23 plies", "draw"; a move's "wins in 23", "loses in 40", "draw"; a verdict.
const char* sideName(std::int32_t side);
std::string positionWords(PositionValue value, std::int32_t sideToMove);
std::string moveWords(PositionValue value);
std::string verdictWords(const PlyReview& ply);
std::string moveName(int from, int to);
// "White at ply 14, Black none".
std::string firstMistakesWords(const GameReview& review);
