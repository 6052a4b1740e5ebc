/*
 * Builds the words and marks of the analysis panel from a followed game and the solved table.
 * follow brings the game line up to the live position, the choose and step calls move a cursor
 * over its plies, and content works out the whole panel anew from both on each call. text only
 * lays content's result out as lines. The cursor is -1 for the live position or a ply counted from
 * 1, and content indexes with it unchecked, so each method that sets it or changes the line keeps
 * it within the line's moves.
 */
#include "explorer/panel.h"

#include <algorithm>

namespace {

// Black is 0, so a zeroed Position would be a board full of Black stones; the points are set to
// Empty one by one. content takes a board without stones as the sign that no game has begun.
Position emptyBoard() {
    Position p{};
    std::fill(std::begin(p.states), std::end(p.states), Empty);
    p.sideToMove = White;
    return p;
}

// Text already at or past the width comes back whole, never cut: "9-5" at width 7 gains four
// spaces.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

} // namespace

AnalysisPanel::AnalysisPanel(const SolvedTable& table, std::vector<std::string> whereItLooks,
                             std::string tableError)
    : table_(table), whereItLooks_(std::move(whereItLooks)), tableError_(std::move(tableError)),
      line_(emptyBoard()) {}

void AnalysisPanel::follow(const Position& live, bool tournament) {
    // Counted before the line follows the live game, since only a comparison with the new count
    // shows that moves were taken back.
    const std::size_t before = line_.moves().size();
    line_.follow(live);
    tournament_ = tournament;
    // A review that points past the line's end (after an Undo or a new game) goes back to live.
    if (chosen_ > static_cast<int>(line_.moves().size()) || (chosen_ > 0 && line_.moves().size() < before)) {
        chosen_ = -1;
    }
}

void AnalysisPanel::choosePly(int ply) {
    const int last = static_cast<int>(line_.moves().size());
    // Anything outside 1 to last means the live position: with 5 moves, 0 and 6 both give -1.
    chosen_ = ply >= 1 && ply <= last ? ply : -1;
}

void AnalysisPanel::stepChoice(int delta) {
    const int last = static_cast<int>(line_.moves().size());
    if (last == 0) {
        chosen_ = -1;
        return;
    }
    // The live position counts as one ply past the last while stepping. With 5 moves, a step of -1
    // from live goes from 6 to ply 5, a step of +1 from ply 5 reaches 6 and becomes -1 again, and
    // a step back from ply 1 stays at 1.
    const int from = chosen_ < 0 ? last + 1 : chosen_;
    const int to = std::clamp(from + delta, 1, last + 1);
    chosen_ = to > last ? -1 : to;
}

void AnalysisPanel::chooseLive() {
    chosen_ = -1;
}

PanelContent AnalysisPanel::content() const {
    PanelContent c;
    const std::vector<Position>& positions = line_.positions();
    const std::vector<Slide>& moves = line_.moves();
    // The position before ply n is at index n - 1 and the live one follows the last move, so
    // positions must hold one entry more than moves. With 5 moves, ply 3 shows index 2 and live
    // shows index 5.
    const int shownIndex = chosen_ < 0 ? static_cast<int>(moves.size()) : chosen_ - 1;
    c.shown = positions[static_cast<std::size_t>(shownIndex)];
    c.chosenGameLine = chosen_ < 0 ? -1 : chosen_ - 1;
    const std::int32_t side = c.shown.sideToMove;
    c.heading = chosen_ < 0 ? std::string("Now, ") + sideName(side) + " to move"
                            : "Before ply " + std::to_string(chosen_) + ", " + sideName(side) + " to move";

    if (stoneCount(stonesOf(c.shown.states, White) | stonesOf(c.shown.states, Black)) == 0) {
        c.heading = "no game yet";
        c.value = {"Start a game: its analysis shows here."};
        return c;
    }
    // Decided before the table is asked anything, so during a tournament game no value, best move
    // or verdict enters the content; the moves played are still listed.
    if (tournament_) {
        c.value = {"A tournament game is running: no values", "until it ends; then its review shows here."};
        for (std::size_t i = 0; i < moves.size(); ++i) {
            c.game.push_back(std::to_string(i + 1) + ". " + sideName(positions[i].sideToMove) + " " +
                             moveName(moves[i].from, moves[i].to));
        }
        return c;
    }
    if (!table_.ready() && !noTableWords_.empty()) {
        c.value = noTableWords_;
        if (!tableError_.empty()) {
            c.value.push_back("(" + tableError_ + ")");
        }
        return c;
    }
    if (!table_.ready()) {
        c.value = {"No table of the solved game: make one", "with ./run solve (it writes",
                   "build/quintarole.table), or name one", "with QUINTAROLE_TABLE. Looked for:"};
        for (const std::string& place : whereItLooks_) {
            c.value.push_back("  " + place);
        }
        if (!tableError_.empty()) {
            c.value.push_back("(" + tableError_ + ")");
        }
        return c;
    }

    const PositionAnalysis shown = analysePosition(table_, c.shown);
    switch (shown.state) {
    case AnalysisState::Values:
        c.hasValues = true;
        c.value = {positionWords(shown.value, side)};
        for (const MoveResult& m : shown.moves) {
            c.moves.push_back(padded(moveName(m.from, m.to), 7) + moveWords(m.value));
            // The moves come best first, so each one equal to the front is as good as the best:
            // with draw, draw, loss the first two are marked.
            if (m.value == shown.moves.front().value) {
                c.bestMoves.push_back({m.from, m.to});
            }
        }
        break;
    case AnalysisState::GameOver:
        c.value = {std::string(sideName(winnerOnStones(c.shown))) + " has won."};
        break;
    case AnalysisState::Damaged:
        c.value = {"The table is damaged:", "no value is shown. Make it again", "with ./run solve."};
        break;
    case AnalysisState::NotHeld:
    case AnalysisState::NoTable:
        c.value = {"Not in the table: " + shown.why + "."};
        break;
    }

    // The review covers the whole line whichever ply is chosen, and it still runs when the shown
    // position itself has no value.
    const GameReview review = reviewGame(table_, line_);
    for (const PlyReview& ply : review.plies) {
        std::string entry =
            std::to_string(ply.ply) + ". " + sideName(ply.side) + " " + padded(moveName(ply.from, ply.to), 6);
        // A ply without a known verdict keeps its line with the move alone, so the later lines do
        // not shift against chosenGameLine.
        if (ply.verdict != Verdict::Unknown) {
            entry += moveWords(ply.after) + ": " + verdictWords(ply);
        }
        c.game.push_back(entry);
    }
    if (!review.plies.empty()) {
        c.summary = "First mistakes: " + firstMistakesWords(review) + ".";
    }
    return c;
}

std::string AnalysisPanel::text() const {
    const PanelContent c = content();
    std::string out = "Analysis: " + c.heading + "\n";
    for (const std::string& line : c.value) {
        out += line + "\n";
    }
    if (!c.moves.empty()) {
        out += "Moves:\n";
        for (const std::string& line : c.moves) {
            out += "  " + line + "\n";
        }
    }
    if (!c.game.empty()) {
        out += "Game:\n";
        for (std::size_t i = 0; i < c.game.size(); ++i) {
            out += (static_cast<int>(i) == c.chosenGameLine ? "> " : "  ") + c.game[i] + "\n";
        }
    }
    if (!c.summary.empty()) {
        out += c.summary + "\n";
    }
    return out;
}
