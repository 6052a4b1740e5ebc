/*
 * Turns one line of text into one engine answer. answerLine cuts the line into fields, picks a
 * handler by the first word and hands it all the fields, so a handler's size check counts the
 * command word too. The handlers here check the fields from left to right and stop at the first
 * bad one, whose message becomes the answer; the rules and move choosers run only on input that
 * passed. readLine is the input side: it bounds the memory one line can take and leaves the stream
 * ready for the next call.
 */
#include "engine/protocol.h"

#include "engine/bench_suite.h"
#include "engine/choose.h"
#include "engine/fields.h"
#include "engine/match.h"
#include "engine/perfect.h"
#include "engine/review.h"
#include "game/board.h"
#include "game/board_text.h"
#include "game/rules.h"

#include <cstdint>
#include <istream>
#include <limits>
#include <vector>

namespace {

// The fields are views into `line`, so the text behind it must outlive them. Runs of blanks and
// tabs count as one separator, and blanks at either end give no empty field: "  play  b " yields
// "play" and "b".
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

// A bad field as an answer quotes it: its first 80 characters at most, whatever its length.
std::string quoted(std::string_view field) {
    constexpr std::size_t Shown = 80;
    // Appended piece by piece: GCC 12 at -O3 takes the one-expression form for an overlapping copy.
    std::string text(1, '\'');
    text.append(field.substr(0, Shown));
    text.append(field.size() > Shown ? "...'" : "'");
    return text;
}

// Fills `states` and returns true, or puts the reason in `answer`. `bad` starts at -1 so that two
// failures can be told apart: a value of 0 or more is the index of the offending character, while
// one still negative is reported as a wrong length. The index must be tested first, because the
// second message reads field[bad].
bool parseBoard(std::string_view field, std::int32_t states[PointCount], std::string& answer) {
    int bad = -1;
    if (!boardFromText(field, states, &bad)) {
        if (bad < 0) {
            return fail(answer, "BOARD must be 21 characters (b, w or . for points 0..20), got " +
                                    std::to_string(field.size()));
        }
        return fail(answer, "BOARD character " + std::to_string(bad) + " is '" + std::string(1, field[bad]) +
                                "', not b, w or .");
    }
    int stones[2] = {0, 0};
    for (int p = 0; p < PointCount; ++p) {
        if (states[p] == Black || states[p] == White) {
            ++stones[states[p]];
        }
    }
    // Six stones a side at most: more could not arise in a game, and the root move list is
    // sized for six.
    if (stones[Black] > 6 || stones[White] > 6) {
        return fail(answer, "BOARD holds more than six stones of a side");
    }
    return true;
}

// Answers for Black only, so a caller with White to move has to turn the board and exchange the
// colours first. `value` is a 64-bit scratch number reused for each field; the range given to
// parseNumber is what makes each narrowing cast below lossless.
bool answerChoose(const std::vector<std::string_view>& fields, std::string& answer) {
    if (fields.size() != 7) {
        return fail(answer, "choose takes 6 fields: BOARD LEVEL LASTFROM LASTTO COUNT TICK");
    }
    ChooseQuery query{};
    if (!parseBoard(fields[1], query.states, answer)) {
        return false;
    }
    std::int64_t value = 0;
    // The word "perfect" and the number PerfectLevel lead to the same branch below. A number is
    // tried first as an ordinary level, 1 to 12, and only then as PerfectLevel.
    if (fields[2] == "perfect") {
        value = PerfectLevel;
    } else if (!parseNumber(fields[2], 1, MaxEngineLevel, value) &&
               !parseNumber(fields[2], PerfectLevel, PerfectLevel, value)) {
        return fail(answer, "LEVEL must be a number from 1 to " + std::to_string(MaxEngineLevel) +
                                ", or perfect (" + std::to_string(PerfectLevel) + ")");
    }
    query.level = static_cast<std::int32_t>(value);
    if (!parseNumber(fields[3], -1, PointCount - 1, value)) {
        return fail(answer, "LASTFROM must be a point 0..20, or -1");
    }
    query.lastFrom = static_cast<std::int32_t>(value);
    if (!parseNumber(fields[4], -1, PointCount - 1, value)) {
        return fail(answer, "LASTTO must be a point 0..20, or -1");
    }
    query.lastTo = static_cast<std::int32_t>(value);
    if (!parseNumber(fields[5], 0, INT32_MAX, value)) {
        return fail(answer, "COUNT must be a number from 0 to 2147483647");
    }
    query.count = static_cast<std::int32_t>(value);
    // TICK uses the full unsigned 32-bit range, up to 4294967295, which a signed 32-bit number
    // could not hold; the 64-bit `value` can.
    if (!parseNumber(fields[6], 0, UINT32_MAX, value)) {
        return fail(answer, "TICK must be a number from 0 to 4294967295");
    }
    query.tick = static_cast<std::uint32_t>(value);
    // Asked before the two ways of choosing part, so a blocked Black gets the same answer at every
    // level.
    if (!hasLegalSlide(query.states, Black)) {
        return fail(answer, "Black has no move on this board");
    }
    if (query.level == PerfectLevel) {
        int from = -1;
        int to = -1;
        std::string error;
        if (!choosePerfectMove(query.states, Black, query.tick, from, to, error)) {
            return fail(answer, error);
        }
        answer = std::to_string(from) + " " + std::to_string(to);
        return true;
    }
    const ChooseAnswer chosen = chooseMove(query);
    if (!chosen.moved) {
        return fail(answer, "Black has no move on this board");
    }
    answer = std::to_string(chosen.from) + " " + std::to_string(chosen.to);
    // Level 1 and perfect play answer with the two points alone. From level 2 up, the score, depth
    // and node count follow, so a reader of the answer has to expect two or five numbers depending
    // on the level it asked for.
    if (query.level >= 2) {
        answer += " " + std::to_string(chosen.score) + " " + std::to_string(chosen.depth) + " " +
                  std::to_string(chosen.nodes);
    }
    return true;
}

// Judges and plays one move for either side without keeping a game: the whole position comes in
// with the query, and the one after the move goes out in the answer.
bool answerPlay(const std::vector<std::string_view>& fields, std::string& answer) {
    if (fields.size() != 5) {
        return fail(answer, "play takes 4 fields: BOARD SIDE FROM TO");
    }
    Position position;
    // `states` and `side` below are names for parts of `position`, not copies. Parsing therefore
    // fills the position itself, and after playMoveOn `states` shows the board as the move left
    // it.
    std::int32_t* states = position.states;
    if (!parseBoard(fields[1], states, answer)) {
        return false;
    }
    std::int32_t& side = position.sideToMove;
    if (fields[2] == "b") {
        side = Black;
    } else if (fields[2] == "w") {
        side = White;
    } else {
        return fail(answer, "SIDE must be b or w");
    }
    std::int64_t from = 0;
    std::int64_t to = 0;
    if (!parseNumber(fields[3], 0, PointCount - 1, from)) {
        return fail(answer, "FROM must be a point 0..20");
    }
    if (!parseNumber(fields[4], 0, PointCount - 1, to)) {
        return fail(answer, "TO must be a point 0..20");
    }
    // The fault is sorted out before the move is played, so playMoveOn is reached only with a
    // slide that passed, and each refusal can name the point at fault.
    switch (slideFault(states, side, static_cast<int>(from), static_cast<int>(to))) {
    case SlideFault::None:
    case SlideFault::OffBoard: // both were read as points of the board
        break;
    case SlideFault::NoStone:
        return fail(answer, "point " + std::to_string(from) + " holds no " + (side == Black ? "black" : "white") +
                                " stone");
    case SlideFault::NotEmpty:
        return fail(answer, "point " + std::to_string(to) + " is not empty");
    case SlideFault::NotLinked:
        return fail(answer,
                    "points " + std::to_string(from) + " and " + std::to_string(to) + " are not linked");
    }
    const MoveOutcome outcome = playMoveOn(position, static_cast<int>(from), static_cast<int>(to));
    // The answer is the new board, the side now to move, the winner and the number of stones
    // captured. The winner is '-' while the game goes on, so the answer has four fields either
    // way.
    const char winner = !outcome.gameOver ? '-' : outcome.winner == Black ? 'b' : 'w';
    answer = boardToText(states) + " " + (position.sideToMove == Black ? "b" : "w") + " " + winner + " " +
             std::to_string(outcome.capturedCount);
    return true;
}

} // namespace

bool answerLine(std::string_view line, std::string& answer) {
    // Lines that end in CR LF arrive with the CR still on them; left there, it would stick to the
    // last field and spoil its parsing.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.empty()) {
        return fail(answer, "empty line (commands: choose, play, match, probe, review, bench)");
    }
    if (fields[0] == "choose") {
        return answerChoose(fields, answer);
    }
    if (fields[0] == "play") {
        return answerPlay(fields, answer);
    }
    if (fields[0] == "match") {
        return answerMatch(fields, answer);
    }
    if (fields[0] == "probe") {
        return answerProbe(fields, answer);
    }
    if (fields[0] == "review") {
        return answerReview(fields, answer);
    }
    if (fields[0] == "bench") {
        if (fields.size() != 1) {
            return fail(answer, "bench takes no fields");
        }
        answer = runBench();
        return true;
    }
    return fail(answer,
                "unknown command " + quoted(fields[0]) + " (commands: choose, play, match, probe, review, bench)");
}

// Returns true for an overlong line as well, since the input has not ended; the caller must look
// at `tooLong` before it uses `line`.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
    // One byte more than the longest line, because getline also writes a closing zero into the
    // buffer.
    line.resize(MaxLineBytes + 1);
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    // getline fails both on a full buffer and at the end of input with nothing read. Only a full
    // buffer stops with exactly MaxLineBytes taken and no eof. A line of exactly that length
    // followed by its newline does not fail, so it is still accepted.
    tooLong = in.fail() && !in.eof() && in.gcount() == static_cast<std::streamsize>(MaxLineBytes);
    if (tooLong) {
        // The rest of the line is skipped without being kept.
        in.clear();
        // The largest streamsize means no limit, so skipping stops only after the newline or at
        // the end of the input.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        line.clear();
        return true;
    }
    const std::streamsize kept = in.gcount();
    // An empty line is not the end: its newline makes gcount 1. Nothing taken together with a
    // failure means there is no line left.
    if (kept == 0 && in.fail()) {
        return false;
    }
    // gcount counts the newline taken, when there was one.
    line.resize(static_cast<std::size_t>(kept) - (in.eof() ? 0 : 1));
    // A last line without a newline is still returned as a line. The eof bit stays set, so the
    // next call takes nothing, fails and reports the end.
    in.clear(in.eof() ? std::ios::eofbit : std::ios::goodbit);
    return true;
}
