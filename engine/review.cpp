/*
 * Replays a list of moves from the start position and answers with a verdict for each ply and a
 * closing summary. Every move is checked and played on a GameLine before the table is touched, so
 * a bad move is reported even where no table can be opened. reviewGame then judges the finished
 * line, and the wording comes from the functions of explorer/analysis. The answer is written only
 * after both analyses are known not to be damaged, so no half review goes out.
 */
#include "engine/review.h"

#include "engine/fields.h"
#include "engine/perfect.h"
#include "explorer/analysis.h"
#include "game/captures.h"

namespace {

// "FROM-TO", both points of the board.
bool parseMove(std::string_view field, int& from, int& to) {
    // The first dash splits the field: "9-5" gives "9" and "5", and each part must be a number
    // from 0 to 20.
    const std::size_t dash = field.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    return parseNumber(field.substr(0, dash), 0, PointCount - 1, from) &&
           parseNumber(field.substr(dash + 1), 0, PointCount - 1, to);
}

} // namespace

bool answerReview(const std::vector<std::string_view>& fields, std::string& answer) {
    if (fields.size() < 2) {
        return fail(answer, "review takes the game's moves from the start position: review 9-5 19-12 ...");
    }
    // This resets the live position itself, not a private one; the line then starts from its own
    // copy.
    setStartPosition();
    GameLine line(livePosition());
    // Field 0 is the command word, so `i` is also the ply number shown in the messages.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string ply = std::to_string(i);
        int from = -1;
        int to = -1;
        if (!parseMove(fields[i], from, to)) {
            return fail(answer, "move " + ply + " must be FROM-TO with points 0..20, like 9-5");
        }
        // A reference into the line's vector, which a successful play may move elsewhere. It is
        // used only before the play and after a refused one, when nothing was added.
        const Position& at = line.positions().back();
        // play refuses a finished game too; asking here first gives that case its own message.
        if (gameIsOver(at)) {
            return fail(answer, "move " + ply + " comes after the game's end");
        }
        if (!line.play(from, to)) {
            return fail(answer, "move " + ply + " " + moveName(from, to) + " is not a legal move of " +
                                    sideName(at.sideToMove));
        }
    }
    std::string error;
    if (!tableReady(error)) {
        return fail(answer, error);
    }
    // Static, so the table stays open for later reviews. While it is not ready, each review tries
    // to open it again.
    static SolvedTable table;
    if (!table.ready() && !table.open(tablePathGiven(), error)) {
        return fail(answer, error);
    }
    const GameReview review = reviewGame(table, line);
    if (review.state == AnalysisState::Damaged) {
        return fail(answer, TableDamaged);
    }
    const Position& last = line.positions().back();
    // reviewGame looks only at positions a move was played from, so the last one needs its own
    // analysis for the closing words.
    const PositionAnalysis now = analysePosition(table, last);
    if (now.state == AnalysisState::Damaged) {
        return fail(answer, TableDamaged);
    }
    answer.clear();
    for (const PlyReview& p : review.plies) {
        answer += "review: " + std::to_string(p.ply) + " " + sideName(p.side) + " " + moveName(p.from, p.to) +
                  " " +
                  (p.verdict == Verdict::Unknown ? std::string("not in the table")
                                                 : moveWords(p.after) + ": " + verdictWords(p)) +
                  "\n";
    }
    answer += "review: " + std::to_string(review.plies.size()) + " plies, ";
    if (gameIsOver(last)) {
        answer += std::string(sideName(winnerOnStones(last))) + " won";
    } else {
        answer += std::string(sideName(last.sideToMove)) + " to move, " +
                  (now.state == AnalysisState::Values ? positionWords(now.value, last.sideToMove)
                                                      : "not in the table");
    }
    answer += "; first mistakes: " + firstMistakesWords(review);
    return true;
}
