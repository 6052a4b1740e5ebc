/*
 * Judges positions and games by the solved table and puts the results into words. analysePosition
 * asks the table for one position and converts each child's value to the mover's side; reviewGame
 * does this for every position of a GameLine that has a move after it, and compares the move
 * played with the best one. GameLine holds the game in two vectors that must stay in step:
 * positions_ always has one entry more than moves_, and moves_[i] leads from positions_[i] to
 * positions_[i + 1]. The functions at the end only turn values and verdicts into text.
 */
#include "explorer/analysis.h"

#include <cstring>

namespace {

int stonesOfSide(const Position& position, std::int32_t side) {
    return stoneCount(stonesOf(position.states, side));
}

// Only the stones and the side to move are compared. The same stones with the other side to move
// are a different position.
bool samePosition(const Position& a, const Position& b) {
    return std::memcmp(a.states, b.states, sizeof a.states) == 0 && a.sideToMove == b.sideToMove;
}

// The position after a legal move of the side to move.
Position after(const Position& position, const Slide& slide) {
    Position next = position;
    playMoveOn(next, slide.from, slide.to);
    return next;
}

// Both values are the mover's, and `before` is what best play gets. From a lost position no move
// can throw anything away, so that case is settled first. From a draw, only a loss is a drop.
Verdict verdictOf(PositionValue before, PositionValue after) {
    if (isLoss(before)) {
        return Verdict::FromLost;
    }
    if (isWin(before)) {
        return isWin(after) ? Verdict::Kept : Verdict::ThrewWin;
    }
    return isLoss(after) ? Verdict::ThrewDraw : Verdict::Kept;
}

} // namespace

std::int32_t winnerOnStones(const Position& position) {
    // White's count goes first; swapping the two arguments would name the wrong winner.
    return winnerByStones(stonesOfSide(position, White), stonesOfSide(position, Black));
}

PositionAnalysis analysePosition(const SolvedTable& table, const Position& position) {
    PositionAnalysis analysis;
    analysis.position = position;
    // A finished game is recognised from the stones alone, before the table is asked, so it gives
    // GameOver even when no table is open.
    if (gameIsOver(position)) {
        analysis.state = AnalysisState::GameOver;
        return analysis;
    }
    if (!table.ready()) {
        analysis.state = AnalysisState::NoTable;
        return analysis;
    }
    ProbeResult result;
    switch (table.probe(position, result, analysis.why)) {
    case ProbeStatus::NotHeld:
        analysis.state = AnalysisState::NotHeld;
        return analysis;
    case ProbeStatus::Damaged:
        analysis.state = AnalysisState::Damaged;
        return analysis;
    case ProbeStatus::Answered:
        break;
    }
    analysis.state = AnalysisState::Values;
    analysis.value = result.value;
    for (int i = 0; i < result.moveCount; ++i) {
        const MoveValue& m = result.moves[i];
        // The table's value belongs to the side to move after the move, so moverValue turns it
        // round and adds the ply just played: a child decided in 4 plies becomes 5 for the mover,
        // while a draw stays a draw. The order of the probe's moves is kept, and reviewGame relies
        // on the first being the best.
        analysis.moves.push_back({m.from, m.to, moverValue(m.value)});
    }
    return analysis;
}

GameLine::GameLine(const Position& start) : positions_{start} {}

bool GameLine::play(int from, int to) {
    const Position& last = positions_.back();
    if (gameIsOver(last) || !isLegalSlide(last.states, last.sideToMove, from, to)) {
        return false;
    }
    moves_.push_back({from, to});
    // `after` builds the new position in full before push_back can move the vector that `last`
    // refers to. Both vectors grow together here, which keeps positions_ one longer than moves_.
    positions_.push_back(after(last, moves_.back()));
    return true;
}

// Tries the explanations in a fixed order: nothing changed, one move on, a step back, two moves
// on. Only when none fits is the history dropped and `seen` made the new start. The forward steps
// go through play, so the line gains the moves as well as the positions.
void GameLine::follow(const Position& seen) {
    for (std::int32_t state : seen.states) {
        if (state != Black && state != White && state != Empty) {
            return; // stones on their way off: not a position of the game
        }
    }
    if (samePosition(positions_.back(), seen)) {
        return;
    }
    // One ply on is never an earlier position (the side that moved would have to get a stone
    // back), so it is looked for first; an Undo before two plies on, which could also be a
    // repetition played between two looks.
    const Position last = positions_.back();
    Slide slides[MostSlides];
    // With the game over there are no slides to try, so both forward searches fall through,
    // leaving only a step back or a new start.
    const int count = gameIsOver(last) ? 0 : legalSlides(last.states, last.sideToMove, slides);
    for (int i = 0; i < count; ++i) {
        if (samePosition(after(last, slides[i]), seen)) {
            play(slides[i].from, slides[i].to);
            return;
        }
    }
    // The test lowers `i` before the body runs, so the search begins at the position before the
    // last and ends at index 0. With 4 positions it visits 2, 1, 0; with one it does not run. The
    // latest match wins, so as little of the game as possible is cut off.
    for (std::size_t i = positions_.size() - 1; i-- > 0;) {
        if (samePosition(positions_[i], seen)) {
            // Keeping positions 0 to i leaves i moves between them.
            positions_.resize(i + 1);
            moves_.resize(i);
            return;
        }
    }
    // Two plies between two looks: the computer answered at once.
    for (int i = 0; i < count; ++i) {
        const Position next = after(last, slides[i]);
        // A move that ends the game has no reply, so it cannot be the first of two plies.
        if (gameIsOver(next)) {
            continue;
        }
        Slide replies[MostSlides];
        const int replyCount = legalSlides(next.states, next.sideToMove, replies);
        for (int k = 0; k < replyCount; ++k) {
            if (samePosition(after(next, replies[k]), seen)) {
                play(slides[i].from, slides[i].to);
                play(replies[k].from, replies[k].to);
                return;
            }
        }
    }
    positions_.assign(1, seen);
    moves_.clear();
}

// Gives one entry for each move, including those the table cannot judge. A damaged or absent table
// is noted in the review's state but does not stop the loop, so callers must check that state
// before trusting the verdicts.
GameReview reviewGame(const SolvedTable& table, const GameLine& line) {
    GameReview review;
    const std::vector<Position>& positions = line.positions();
    for (std::size_t i = 0; i < line.moves().size(); ++i) {
        const Slide& move = line.moves()[i];
        // Starts as not known with draw values as fillers; `before`, `after` and the verdict count
        // only once the played move is found among the analysed ones.
        PlyReview ply{static_cast<int>(i) + 1,
                      positions[i].sideToMove,
                      move.from,
                      move.to,
                      AnalysisState::NotHeld,
                      DrawValue,
                      DrawValue,
                      false,
                      Verdict::Unknown};
        const PositionAnalysis at = analysePosition(table, positions[i]);
        ply.state = at.state;
        if (at.state == AnalysisState::Damaged || at.state == AnalysisState::NoTable) {
            review.state = at.state;
            review.why = at.why;
        }
        if (at.state == AnalysisState::Values) {
            for (const MoveResult& m : at.moves) {
                if (m.from == move.from && m.to == move.to) {
                    ply.before = at.value;
                    ply.after = m.value;
                    // Compared by value, not by place in the list: if the first two moves both win
                    // in 9 and a third wins in 12, either of the first two is best and the third
                    // is not.
                    ply.best = m.value == at.moves.front().value;
                    ply.verdict = verdictOf(at.value, m.value);
                }
            }
            const bool mistake = ply.verdict == Verdict::ThrewWin || ply.verdict == Verdict::ThrewDraw;
            int& first = review.firstMistake[ply.side == White ? White : Black];
            // Only the first mistake of a side is stored; once the entry is 0 or more, later ones
            // leave it alone.
            if (mistake && first < 0) {
                first = ply.ply;
            }
        }
        review.plies.push_back(ply);
    }
    return review;
}

const char* sideName(std::int32_t side) {
    return side == White ? "White" : "Black";
}

namespace {

std::string plies(int count) {
    return std::to_string(count) + (count == 1 ? " ply" : " plies");
}

} // namespace

// The value is that of the side to move, but the words name the winner. A loss in 4 with White to
// move reads "Black wins in 4 plies". Zero plies means the game is already decided because the
// side to move is blocked, so it gets its own sentence.
std::string positionWords(PositionValue value, std::int32_t sideToMove) {
    if (!isDecided(value)) {
        return "draw";
    }
    const std::int32_t winner = isWin(value) ? sideToMove : opponentOf(sideToMove);
    if (pliesOf(value) == 0) {
        return std::string(sideName(winner)) + " has won: " + sideName(sideToMove) + " has no move";
    }
    return std::string(sideName(winner)) + " wins in " + plies(pliesOf(value));
}

std::string moveWords(PositionValue value) {
    if (!isDecided(value)) {
        return "draw";
    }
    return std::string(isWin(value) ? "wins in " : "loses in ") + std::to_string(pliesOf(value));
}

std::string verdictWords(const PlyReview& ply) {
    switch (ply.verdict) {
    case Verdict::Kept:
        // Kept covers a held win and a held draw alike; the move's own value tells which one to
        // say.
        if (!isWin(ply.after)) {
            return "keeps the draw";
        }
        return ply.best ? "keeps the win, quickest" : "keeps the win";
    case Verdict::ThrewWin:
        return isLoss(ply.after) ? "throws the win away: now loses" : "throws the win away: now a draw";
    case Verdict::ThrewDraw:
        return "throws the draw away: now loses";
    case Verdict::FromLost:
        // A lost side's best move is the one that holds out longest, hence "slowest" here where a
        // win says "quickest".
        return ply.best ? "from a lost position, slowest loss" : "from a lost position";
    case Verdict::Unknown:
        break;
    }
    return "not known";
}

std::string moveName(int from, int to) {
    return std::to_string(from) + "-" + std::to_string(to);
}

std::string firstMistakesWords(const GameReview& review) {
    auto mistake = [&](std::int32_t side) {
        const int ply = review.firstMistake[side];
        return std::string(sideName(side)) + (ply < 0 ? " none" : " at ply " + std::to_string(ply));
    };
    return mistake(White) + ", " + mistake(Black);
}
