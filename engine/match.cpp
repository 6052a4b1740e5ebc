/*
 * Plays games between two levels, judges them from the first level's side and reports a line per
 * game and a summary. answerMatch checks the fields, then playMatchGame plays each game by asking
 * choosePlayerMove or the random mover ply by ply, and scoreMatch turns the results into a score,
 * an Elo difference and its error. With audit, the stored moves are replayed through auditGame,
 * which asks the table about them before the summary is written. Random values are computed from
 * the seed and the place where they are used, not taken from a running generator, so no random
 * state passes from one game to the next.
 */
#include "engine/match.h"

#include "engine/choose.h"
#include "engine/fields.h"
#include "engine/perfect.h"
#include "engine/protocol.h"
#include "engine/turned_board.h"
#include "game/board_text.h"
#include "game/rules.h"
#include "solve/position_value.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace {

// Every random value of a match hangs on SEED, what it is for, and its pair or game and ply.
enum Stream : std::uint64_t { OpeningStream = 1, MoveStream = 2 };

// Adding a constant, xoring with a right shift and multiplying by an odd number can each be undone
// modulo 2^64, so two different inputs never give the same output. The arithmetic is unsigned, so
// overflow simply wraps.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// Each value is mixed in before the next is xored on, so order counts: a = 1, b = 2 draws
// differently from a = 2, b = 1, which a plain xor of the two would not. The result depends on the
// arguments alone.
std::uint64_t drawFor(std::uint64_t seed, Stream stream, std::uint64_t a, std::uint64_t b) {
    return mix(mix(mix(mix(seed) ^ stream) ^ a) ^ b);
}

// Takes the draw modulo the number of legal slides: with 5 slides a draw of 17 picks index 2. An
// empty list is answered first, since a remainder by zero is undefined.
MatchMove randomMove(const std::int32_t states[PointCount], std::int32_t side, std::uint64_t draw) {
    Slide slides[MostSlides];
    const int count = legalSlides(states, side, slides);
    return count == 0 ? MatchMove{-1, -1} : slides[draw % static_cast<std::uint64_t>(count)];
}

// The position with its side to move, in base 3.
std::uint64_t positionKey(const std::int32_t states[PointCount], std::int32_t side) {
    // Each point is one base 3 digit, so 21 points and the side give fewer than 2.1e10 keys. They
    // fit 64 bits with no two positions sharing one, so the repetition count needs no check for
    // collisions.
    std::uint64_t key = 0;
    for (int p = 0; p < PointCount; ++p) {
        key = key * 3 + (states[p] == Black ? 0 : states[p] == White ? 1 : 2);
    }
    // The side takes the lowest bit, so the same stones with the other side to move are another
    // position.
    return key * 2 + static_cast<std::uint64_t>(side);
}

// A match's fields are levels, a count and a seed: they take no sign at all, not even "-0".
template <typename Number>
bool parseField(std::string_view field, std::type_identity_t<Number> low, std::type_identity_t<Number> high,
                Number& value) {
    // Number is deduced from value alone, because type_identity_t keeps the bounds out of
    // deduction; plain int bounds can therefore be given for a wider type.
    return !field.starts_with('-') && parseNumber(field, low, high, value);
}

} // namespace

// Level 0 draws a legal slide, the perfect level asks the table and the other levels search. Only
// a search reads or changes the count and last move in player.
MatchMove choosePlayerMove(const std::int32_t states[PointCount], std::int32_t side, MatchPlayer& player,
                           std::uint64_t draw) {
    if (player.level == RandomMover) {
        return randomMove(states, side, draw);
    }
    if (player.level == PerfectLevel) {
        // choosePerfectMove writes the points only when it succeeds, so a failure leaves {-1, -1},
        // the sign for no move.
        MatchMove move{-1, -1};
        std::string error;
        choosePerfectMove(states, side, draw, move.from, move.to, error);
        return move;
    }
    const bool turned = side == White;
    ChooseQuery query{};
    asBlackToMove(states, side, query.states);
    query.level = player.level;
    // The last move is kept in real board points and turned for each query, so that it matches the
    // turned stones the search is given.
    query.lastFrom = turned ? turnPoint(player.lastFrom) : player.lastFrom;
    query.lastTo = turned ? turnPoint(player.lastTo) : player.lastTo;
    // Raised before the query, so a player's first searched move goes out with count 1. The random
    // opening plies do not pass through here and are not counted.
    query.count = ++player.count;
    query.tick = static_cast<std::uint32_t>(draw);
    const ChooseAnswer chosen = chooseMove(query);
    if (!chosen.moved) {
        return {-1, -1};
    }
    // The search answers in the points of the board it saw, so White's move is turned back before
    // it is remembered and returned.
    const MatchMove move =
        turned ? MatchMove{turnPoint(chosen.from), turnPoint(chosen.to)} : MatchMove{chosen.from, chosen.to};
    player.lastFrom = move.from;
    player.lastTo = move.to;
    return move;
}

// Each turn tests for repetition, then for the cap, then picks, checks and plays one move. On
// false, result holds the game only up to the failed move, without its board text.
bool playMatchGame(const MatchRules& rules, int levelA, int levelB, std::uint64_t seed, int number,
                   MatchGame& result, std::string& error) {
    // Games 1 and 2 form pair 0, games 3 and 4 pair 1. The first level is White in the odd game
    // and Black in the even one, so a full pair gives it the same opening from both sides.
    const bool aIsWhite = number % 2 == 1;
    // The winner starts as NoSide and is set only by a won game, so both kinds of draw can leave
    // the loop without touching it.
    result = {number, aIsWhite ? levelA : levelB, aIsWhite ? levelB : levelA, NoSide, GameEnd::PlyCap, 0, "",
              {}};
    // The order must follow the side values, Black before White, because players[side] picks the
    // mover.
    MatchPlayer players[2] = {{result.blackLevel}, {result.whiteLevel}};
    Position position = startPosition();
    // Points into position, so it shows the current board after every move without being fetched
    // again.
    const std::int32_t* states = position.states;
    // Both games of a pair open alike: the opening's draws follow the pair, not the game.
    const std::uint64_t pair = static_cast<std::uint64_t>((number - 1) / 2);
    std::unordered_map<std::uint64_t, int> seen;
    for (;;) {
        const std::int32_t side = position.sideToMove;
        // A position is counted when it is reached, before its move, and the start position counts
        // too. The third arrival ends the game, and being tested first it names the end even when
        // the cap is reached at the same ply.
        if (++seen[positionKey(states, side)] == 3) {
            result.end = GameEnd::Repetition;
            break;
        }
        // With a cap of 200 the game stops once 200 moves are made. A win on the 200th move still
        // counts, since it leaves the loop before this test.
        if (rules.plyCap > 0 && result.plies >= rules.plyCap) {
            result.end = GameEnd::PlyCap;
            break;
        }
        const std::uint64_t ply = static_cast<std::uint64_t>(result.plies);
        // With 4 opening plies, plies 0 to 3 are random. Both games of a pair start from the same
        // position and get the same draws, so they reach the same board; from ply 4 the draws hang
        // on the game number.
        const MatchMove move =
            result.plies < rules.openingPlies
                ? randomMove(states, side, drawFor(seed, OpeningStream, pair, ply))
                : choosePlayerMove(states, side, players[side],
                                   drawFor(seed, MoveStream, static_cast<std::uint64_t>(number), ply));
        // Every move is checked before it is played, whichever mover gave it. The choosers' {-1,
        // -1} must be refused here too, or it would reach playMoveOn as points.
        if (!isLegalSlide(position.states, position.sideToMove, move.from, move.to)) {
            error = "level " + std::to_string(players[side].level) + " chose no legal move in game " +
                    std::to_string(number) + " at " + boardToText(states);
            return false;
        }
        const MoveOutcome outcome = playMoveOn(position, move.from, move.to);
        result.moves.push_back(move);
        ++result.plies;
        if (outcome.gameOver) {
            result.winner = outcome.winner;
            result.end = GameEnd::Won;
            break;
        }
    }
    result.board = boardToText(states);
    return true;
}

// With no games the score is 0.5, the Elo difference 0 and the error infinite.
MatchScore scoreMatch(const std::vector<MatchGame>& games) {
    MatchScore score{0, 0, 0, 0.0, 0.0, 0.0};
    // The first level's points in each pair of games, and the pair's size.
    std::vector<std::pair<double, int>> pairs;
    for (const MatchGame& g : games) {
        const std::int32_t aSide = g.number % 2 == 1 ? White : Black;
        // Points are exactly 0, 0.5 or 1, values a double holds without rounding, so the
        // comparisons below are exact and each game adds to one count.
        const double points = g.winner == NoSide ? 0.5 : g.winner == aSide ? 1.0 : 0.0;
        score.wins += points == 1.0;
        score.losses += points == 0.0;
        score.draws += points == 0.5;
        const std::size_t pair = static_cast<std::size_t>((g.number - 1) / 2);
        // Pairs are found by game number, not by order in the list: game 5 belongs to pair 2 and
        // grows the list to 3.
        if (pairs.size() <= pair) {
            pairs.resize(pair + 1, {0.0, 0});
        }
        pairs[pair].first += points;
        ++pairs[pair].second;
    }
    const double n = static_cast<double>(games.size());
    const double inf = std::numeric_limits<double>::infinity();
    score.score = n > 0 ? (score.wins + 0.5 * score.draws) / n : 0.5;
    const double s = score.score;
    // A score of 0 or 1 would mean the logarithm of zero or a division by zero below, so the
    // infinite results are set by hand.
    if (s <= 0.0 || s >= 1.0) {
        score.elo = s <= 0.0 ? -inf : inf;
        score.error = inf;
        return score;
    }
    // A score of 0.75 gives odds of 3 to 1, and 400 times log10(3) is about 191.
    score.elo = 400.0 * std::log10(s / (1.0 - s));
    // The pairs are the independent samples: both games of a pair share their opening. The
    // variance of the score is that of a mean over clusters; the delta method carries it to Elo.
    const double m = static_cast<double>(pairs.size());
    // One pair shows no spread, and m - 1 below would be zero.
    if (m < 2) {
        score.error = inf;
        return score;
    }
    double spread = 0.0;
    for (const auto& [points, count] : pairs) {
        // The pair's points are set against what the mean score expects for its size, so a last
        // pair of one game is measured against s, not 2s.
        const double d = points - s * count;
        spread += d * d;
    }
    // Two pairs with 2 and 1 points give s = 0.75 and deviations of 0.5 and -0.5. The spread is
    // 0.5 and the standard error sqrt(0.5 * 2 / 1) / 4 = 0.25.
    const double standardError = std::sqrt(spread * m / (m - 1)) / n;
    // The slope of the Elo curve at s is 400 / (ln 10 * s * (1 - s)), and 1.96 standard errors
    // reach half of a 95 % interval. A standard error of 0.25 at s = 0.75 gives about 454.
    score.error = 1.96 * standardError * 400.0 / (std::log(10.0) * s * (1.0 - s));
    return score;
}

std::string gameLine(const MatchGame& g) {
    // The end is asked before the winner, so the last two cases are reached only for a won game.
    const char* result = g.end == GameEnd::Repetition ? "draw by repetition"
                         : g.end == GameEnd::PlyCap   ? "draw at the ply cap"
                         : g.winner == White          ? "white wins"
                                                      : "black wins";
    char line[160];
    std::snprintf(line, sizeof line, "game %d: white %d black %d: %s after %d plies: %s", g.number,
                  g.whiteLevel, g.blackLevel, result, g.plies, g.board.c_str());
    return line;
}

namespace {

// What the table says of one level's moves in a match.
struct LevelAudit {
    // Also the key by which auditGame decides whose move it is weighing.
    int level;
    long fromWon = 0;
    long threwWin = 0;
    long fromDrawn = 0;
    long threwDraw = 0;
    long wonAgainstRandom = 0; // games in which it first stood on a won position against the random mover
    long converted = 0;
    // Plies of both sides from the first won position to the end, summed over converted games
    // only.
    long convertPlies = 0;
};

// Replays a game and weighs every move its levels chose (the random opening left out); false when
// the table cannot say (damaged, or without the game's positions).
bool auditGame(const MatchGame& g, const MatchRules& rules, LevelAudit audits[2], std::string& error) {
    // Only the moves are stored, so the position before each ply is rebuilt by playing them again
    // from the start.
    Position position = startPosition();
    int firstWon[2] = {-1, -1}; // by the audit's index
    for (int ply = 0; ply < static_cast<int>(g.moves.size()); ++ply) {
        const std::int32_t side = position.sideToMove;
        const MatchMove move = g.moves[static_cast<std::size_t>(ply)];
        const int level = side == White ? g.whiteLevel : g.blackLevel;
        // When both levels are equal every move is booked on the first audit.
        const int a = audits[0].level == level ? 0 : 1;
        std::uint16_t before = 0;
        std::uint16_t after = 0;
        if (ply >= rules.openingPlies && level != RandomMover) {
            if (!valuesAround(position.states, side, move.from, move.to, before, after, error)) {
                error = "game " + std::to_string(g.number) + ", ply " + std::to_string(ply + 1) + ": " + error;
                return false;
            }
            LevelAudit& audit = audits[a];
            // Each value is for the side then to move: before speaks for the mover, after for the
            // opponent. A win is kept only if the opponent stands lost, and a draw is thrown when
            // the opponent stands won. Moves from lost positions are not counted, as they have
            // nothing to throw.
            if (isWin(before)) {
                ++audit.fromWon;
                audit.threwWin += !isLoss(after);
                // Only the first won position is kept, even if the win is thrown and found again
                // later.
                if (firstWon[a] < 0) {
                    firstWon[a] = ply;
                }
            } else if (!isDecided(before)) {
                ++audit.fromDrawn;
                audit.threwDraw += isWin(after);
            }
        }
        // Plies that are not weighed must be played as well, or the later positions would be
        // wrong.
        playMoveOn(position, move.from, move.to);
    }
    for (int a = 0; a < 2; ++a) {
        const int other = audits[a].level == g.whiteLevel ? g.blackLevel : g.whiteLevel;
        const std::int32_t side = audits[a].level == g.whiteLevel ? White : Black;
        // The random mover's own moves are never weighed, so its firstWon stays -1 and it gets no
        // credit here.
        if (other == RandomMover && firstWon[a] >= 0 && audits[0].level != audits[1].level) {
            ++audits[a].wonAgainstRandom;
            if (g.end == GameEnd::Won && g.winner == side) {
                ++audits[a].converted;
                // The ply index counts from 0: first won at index 10 in a game of 31 plies adds
                // 21, the winning move included.
                audits[a].convertPlies += g.plies - firstWon[a];
            }
        }
    }
    return true;
}

std::string auditLine(const LevelAudit& a) {
    char line[300];
    std::snprintf(
        line, sizeof line,
        "audit: level %d: %ld moves from won positions, %ld threw the win; %ld from drawn positions, %ld "
        "threw the draw; %ld of %ld won positions against the random mover converted, %ld plies in all",
        a.level, a.fromWon, a.threwWin, a.fromDrawn, a.threwDraw, a.converted, a.wonAgainstRandom,
        a.convertPlies);
    return line;
}

} // namespace

bool answerMatch(const std::vector<std::string_view>& fields, std::string& answer) {
    // With `audit`, the table weighs every move the levels chose, in lines before the summary.
    const bool audit = fields.size() == 6 && fields[5] == "audit";
    if (fields.size() != 5 && !audit) {
        return fail(
            answer,
            "match takes 4 fields: LEVEL_A LEVEL_B GAMES SEED, and audit after them to weigh the moves");
    }
    // The table is opened before any game is played, so a missing one is reported at once and not
    // after a long match.
    if (audit) {
        std::string error;
        if (!tableReady(error)) {
            return fail(answer, error);
        }
    }
    int levels[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // A level may be the word, a number within the engine's range, or the perfect level's own
        // number, which the second parse allows by using it as both bounds.
        if (fields[1 + i] == "perfect") {
            levels[i] = PerfectLevel;
        } else if (!parseField(fields[1 + i], 0, MaxEngineLevel, levels[i]) &&
                   !parseField(fields[1 + i], PerfectLevel, PerfectLevel, levels[i])) {
            return fail(answer, std::string(i == 0 ? "LEVEL_A" : "LEVEL_B") +
                                    " must be a number from 0 (random moves) to " +
                                    std::to_string(MaxEngineLevel) + ", or perfect (" +
                                    std::to_string(PerfectLevel) + ")");
        }
        std::string error;
        if (levels[i] == PerfectLevel && !tableReady(error)) {
            return fail(answer, error);
        }
    }
    constexpr int MaxGames = 1000000;
    int games = 0;
    if (!parseField(fields[3], 1, MaxGames, games)) {
        return fail(answer, "GAMES must be a number from 1 to " + std::to_string(MaxGames));
    }
    std::uint64_t seed = 0;
    if (!parseField(fields[4], std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(), seed)) {
        return fail(answer, "SEED must be a number from 0 to 18446744073709551615");
    }
    std::vector<MatchGame> played;
    answer.clear();
    // Numbers start at 1 because colours and pairs are worked out from them. An odd GAMES leaves
    // the last pair with one game.
    for (int number = 1; number <= games; ++number) {
        MatchGame g;
        std::string error;
        if (!playMatchGame(MatchRules{}, levels[0], levels[1], seed, number, g, error)) {
            return fail(answer, error);
        }
        answer += gameLine(g) + "\n";
        played.push_back(g);
    }
    if (audit) {
        LevelAudit audits[2] = {{levels[0]}, {levels[1]}};
        for (const MatchGame& g : played) {
            std::string error;
            if (!auditGame(g, MatchRules{}, audits, error)) {
                return fail(answer, error);
            }
        }
        answer += auditLine(audits[0]) + "\n";
        // For equal levels the second audit is empty, since auditGame books everything on the
        // first.
        if (levels[1] != levels[0]) {
            answer += auditLine(audits[1]) + "\n";
        }
    }
    const MatchScore s = scoreMatch(played);
    char line[200];
    // Infinite values print as words, so a match won outright ends in "Elo +inf" with an error of
    // "inf".
    std::snprintf(line, sizeof line,
                  "match: %d vs %d: %d wins %d losses %d draws, score %.1f%%, Elo %+.0f \u00b1 %.0f (95 %%)",
                  levels[0], levels[1], s.wins, s.losses, s.draws, 100.0 * s.score, s.elo, s.error);
    answer += line;
    return true;
}
