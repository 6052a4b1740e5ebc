// Matches between levels: the turned board, the games' rules, their seeds and their scores.
#include "engine/choose.h"
#include "engine/match.h"
#include "engine/turned_board.h"
#include "game/board.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "game/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

using States = std::array<std::int32_t, PointCount>;

// Copies only the stones into an array that can be copied and compared by value. The side to move
// is dropped, so callers keep track of it themselves, starting with White.
States startStates() {
    const Position start = startPosition();
    States s{};
    for (int p = 0; p < PointCount; ++p) {
        s[p] = start.states[p];
    }
    return s;
}

// The range tests come before the array reads they guard, so a move such as -1 to -1 is refused
// and never used as an index. Captures and the end of the game are not looked at.
bool isLegal(const States& s, std::int32_t side, MatchMove m) {
    if (m.from < 0 || m.from >= PointCount || s[m.from] != side || m.to < 0 || m.to >= PointCount ||
        s[m.to] != Empty) {
        return false;
    }
    // Reads the links from the global board, whatever stones stand on it. The target must fill
    // exactly one link slot; a link listed twice would be refused too.
    return std::count(std::begin(board[m.from].links), std::end(board[m.from].links), m.to) == 1;
}

// Plays the move on a temporary Position and copies the result back, so s holds the board after
// any capture. It neither checks legality nor passes the turn on: callers alternate the sides.
MoveOutcome play(States& s, std::int32_t side, MatchMove m) {
    Position position;
    std::copy(s.begin(), s.end(), position.states);
    position.sideToMove = side;
    const MoveOutcome outcome = playMoveOn(position, m.from, m.to);
    std::copy(std::begin(position.states), std::end(position.states), s.begin());
    return outcome;
}

// One character a point, in point order, which makes it fit as a map key and for comparing with
// MatchGame::board. Any state other than Black or White reads as '.', walls included.
std::string text(const States& s) {
    std::string t;
    for (std::int32_t state : s) {
        t += state == Black ? 'b' : state == White ? 'w' : '.';
    }
    return t;
}

// Replays a game by the rules, from the start with White to move, and checks that it ended as
// it says it did.
void expectPlayedByTheRules(const MatchGame& g, const MatchRules& rules) {
    SCOPED_TRACE("game " + std::to_string(g.number));
    ASSERT_EQ(static_cast<int>(g.moves.size()), g.plies);
    States s = startStates();
    std::int32_t side = White;
    // The side to move is part of the key: the same stones with the other side to move count as
    // another position.
    std::map<std::pair<std::string, std::int32_t>, int> seen;
    // The start already counts as seen once, so coming back to it twice makes three.
    int most = ++seen[{text(s), side}];
    MoveOutcome outcome;
    for (std::size_t i = 0; i < g.moves.size(); ++i) {
        // Tested before each move, so a third occurrence is allowed only as the final position,
        // after which no move may follow.
        ASSERT_LT(most, 3) << "a position stood for the third time before ply " << i;
        ASSERT_TRUE(isLegal(s, side, g.moves[i])) << "ply " << i;
        outcome = play(s, side, g.moves[i]);
        ASSERT_TRUE(!outcome.gameOver || i + 1 == g.moves.size()) << "the game went on after its end";
        // Passed on after every move, the last one too, so after the loop side is the one that
        // would move next and its opponent made the last move.
        side = opponentOf(side);
        most = std::max(most, ++seen[{text(s), side}]);
    }
    EXPECT_EQ(text(s), g.board);
    switch (g.end) {
    case GameEnd::Won:
        EXPECT_TRUE(outcome.gameOver);
        EXPECT_EQ(g.winner, opponentOf(side)); // the side that made the last move
        break;
    case GameEnd::Repetition:
        EXPECT_EQ(g.winner, NoSide);
        // It must be the final position that stands for the third time, not some earlier one.
        EXPECT_EQ((seen[{text(s), side}]), 3);
        break;
    case GameEnd::PlyCap:
        EXPECT_EQ(g.winner, NoSide);
        EXPECT_LT(most, 3);
        EXPECT_EQ(g.plies, rules.plyCap);
        break;
    }
}

// Games are numbered from 1, so game n is at index n - 1. The number also decides the colours:
// levelA has White in odd games.
std::vector<MatchGame> playGames(const MatchRules& rules, int levelA, int levelB, std::uint64_t seed,
                                 int count) {
    std::vector<MatchGame> games;
    for (int number = 1; number <= count; ++number) {
        MatchGame g;
        std::string error;
        // EXPECT and not ASSERT, as a fatal assertion needs a function that returns void. A game
        // that fails is still stored, which keeps the indexes in step with the numbers.
        EXPECT_TRUE(playMatchGame(rules, levelA, levelB, seed, number, g, error)) << error;
        games.push_back(g);
    }
    return games;
}

class Match : public ::testing::Test {
  protected:
    void SetUp() override { prepareEngine(); }
};

TEST(TurnedBoard, IsTheBoardTurnedTopToBottom) {
    for (int p = 0; p < PointCount; ++p) {
        const int q = turnedPoint[p];
        EXPECT_EQ(turnedPoint[q], p);
        EXPECT_EQ(board[q].x, board[p].x) << p;
        EXPECT_LE(std::abs(board[p].y + board[q].y - 240), 1) << p;
        // Compared as sets because turning may put the same neighbours in other link slots.
        std::set<int> turnedLinks;
        std::set<int> linksOfTurned;
        for (int k = 0; k < LinkSlots; ++k) {
            turnedLinks.insert(turnPoint(board[p].links[k]));
            linksOfTurned.insert(board[q].links[k]);
        }
        EXPECT_EQ(turnedLinks, linksOfTurned) << "the lines of point " << p;
    }
    const States start = startStates();
    States turned{};
    turnPosition(start.data(), turned.data());
    EXPECT_EQ(text(turned), text(start)) << "the start, turned with its colours exchanged, is itself";
}

// Positions with White to move from a game, each with White's move before it.
struct WhiteTurn {
    States states;
    // Both points are -1 while White has not moved yet.
    MatchMove previous;
};

std::vector<WhiteTurn> whiteTurns() {
    std::vector<WhiteTurn> turns;
    for (auto [levelA, levelB, seed] : {std::array{5, 0, 4}, std::array{1, 5, 4}, std::array{2, 1, 9}}) {
        MatchGame g;
        std::string error;
        EXPECT_TRUE(
            playMatchGame(MatchRules{}, levelA, levelB, static_cast<std::uint64_t>(seed), 1, g, error))
            << error;
        States s = startStates();
        MatchMove previous{-1, -1};
        // Stops before the last move, so the position from which the game was ended is not
        // collected.
        for (std::size_t i = 0; i + 1 < g.moves.size(); ++i) {
            if (i % 2 == 0) {
                // Stored before previous and s change: the entry made at i = 2 has the board after
                // moves 0 and 1, and move 0 as White's previous move.
                turns.push_back({s, previous});
                previous = g.moves[i];
            }
            play(s, i % 2 == 0 ? White : Black, g.moves[i]);
        }
    }
    return turns;
}

// The engine plays on positions of its own: a match of every kind of mover leaves the live game
// as it found it.
TEST_F(Match, LeavesTheLiveGameAlone) {
    // Fills the globals with values a match would hardly leave behind, so that a write to them
    // shows. The links stay, since they describe the board itself.
    for (BoardPoint& point : board) {
        point.state = Wall;
        point.reached = 7;
    }
    game.sideToMove = White;
    game.selectedPoint = 9;
    game.opponentLevel = Pro;
    game.computerMoveCount = 33;
    game.lastComputerFrom = 12;
    game.lastComputerTo = 7;
    for (const auto& [levelA, levelB] : {std::pair<int, int>{RandomMover, Novice}, {Amateur, Diehard}}) {
        MatchGame g;
        std::string error;
        ASSERT_TRUE(playMatchGame(MatchRules{}, levelA, levelB, 5, 1, g, error)) << error;
    }
    for (const BoardPoint& point : board) {
        EXPECT_EQ(point.state, Wall);
        EXPECT_EQ(point.reached, 7);
    }
    EXPECT_EQ(game.sideToMove, White);
    EXPECT_EQ(game.selectedPoint, 9);
    EXPECT_EQ(game.opponentLevel, Pro);
    EXPECT_EQ(game.computerMoveCount, 33);
    EXPECT_EQ(game.lastComputerFrom, 12);
    EXPECT_EQ(game.lastComputerTo, 7);
    // The board and game are globals shared with the other tests in this process, so the walls
    // must not stay behind.
    setStartPosition();
}

TEST_F(Match, WhiteChoosesOnTheTurnedBoardAsBlackOnTheTurnedPosition) {
    const std::vector<WhiteTurn> turns = whiteTurns();
    // Guards against a pass with next to nothing compared, should the sample games become very
    // short.
    ASSERT_GE(turns.size(), 10u);
    int lastMoveMattered = 0;
    for (int level : {1, 2, 5}) {
        for (const WhiteTurn& turn : turns) {
            for (std::int32_t countBefore : {0, 7}) {
                SCOPED_TRACE("level " + std::to_string(level) + " at " + text(turn.states) + ", count " +
                             std::to_string(countBefore));
                // Made anew for each query, because choosePlayerMove changes its count and last
                // move.
                MatchPlayer white{level, turn.previous.from, turn.previous.to, countBefore};
                const MatchMove chosen = choosePlayerMove(turn.states.data(), White, white, 99);
                EXPECT_TRUE(isLegal(turn.states, White, chosen));
                EXPECT_EQ(white.count, countBefore + 1);
                EXPECT_EQ(white.lastFrom, chosen.from);
                EXPECT_EQ(white.lastTo, chosen.to);

                ChooseQuery query{};
                // White's turn becomes a Black one: the points are turned and the colours
                // exchanged, so chooseMove can answer for Black and its move is turned back for
                // the comparison.
                turnPosition(turn.states.data(), query.states);
                query.level = level;
                query.lastFrom = turnPoint(turn.previous.from);
                query.lastTo = turnPoint(turn.previous.to);
                // The player counts the move being chosen before it asks, so a count of 7 goes
                // into the query as 8.
                query.count = countBefore + 1;
                query.tick = 99;
                const ChooseAnswer black = chooseMove(query);
                ASSERT_TRUE(black.moved);
                EXPECT_EQ(chosen.from, turnPoint(black.from));
                EXPECT_EQ(chosen.to, turnPoint(black.to));

                // The same query without a previous move. A different answer proves that the
                // previous move counted in this position.
                query.lastFrom = query.lastTo = -1;
                const ChooseAnswer unaware = chooseMove(query);
                // Only a move off the turning line tells a turned previous move from an unturned one.
                const bool turnsAway = turnPoint(turn.previous.from) != turn.previous.from ||
                                       turnPoint(turn.previous.to) != turn.previous.to;
                lastMoveMattered += turnsAway && (unaware.from != black.from || unaware.to != black.to);
            }
        }
    }
    // Otherwise a White player that forgot its previous move would pass as well.
    EXPECT_GT(lastMoveMattered, 0);
}

TEST_F(Match, WhitesFirstSearchedMoveIsAnOpeningReplyTurned) {
    const States start = startStates();
    std::set<std::pair<int, int>> replies;
    // The draws are fixed, so the outcome is repeatable. The set must match exactly: each of the
    // three replies has to turn up within 30 draws, and no other move may.
    for (std::uint64_t draw = 0; draw < 30; ++draw) {
        MatchPlayer white{Amateur};
        const MatchMove m = choosePlayerMove(start.data(), White, white, draw);
        replies.insert({m.from, m.to});
    }
    // 11-6, 17-10 and 19-12, turned.
    EXPECT_EQ(replies, (std::set<std::pair<int, int>>{{9, 5}, {18, 10}, {20, 12}}));
}

TEST_F(Match, GamesFollowTheRulesAndComeBackFromTheSeed) {
    const MatchRules rules;
    for (auto [levelA, levelB] : {std::pair{5, 1}, std::pair{0, 2}}) {
        SCOPED_TRACE(std::to_string(levelA) + " vs " + std::to_string(levelB));
        const std::vector<MatchGame> games = playGames(rules, levelA, levelB, 11, 6);
        std::set<std::vector<std::pair<int, int>>> openings;
        for (const MatchGame& g : games) {
            expectPlayedByTheRules(g, rules);
            EXPECT_EQ(g.whiteLevel, g.number % 2 == 1 ? levelA : levelB);
            EXPECT_EQ(g.blackLevel, g.number % 2 == 1 ? levelB : levelA);
            std::vector<std::pair<int, int>> opening;
            // The opening is the first openingPlies moves, taken as a key to count the different
            // ones.
            for (int i = 0; i < rules.openingPlies; ++i) {
                opening.push_back({g.moves[i].from, g.moves[i].to});
            }
            openings.insert(opening);
        }
        // Games 1 and 2, 3 and 4, 5 and 6 share an opening with colours swapped, so six games give
        // three, and no two pairs may draw the same one.
        EXPECT_EQ(openings.size(), 3u) << "one opening for each pair of games";

        // Each game again, out of order and alone: the seed and its number are all it hangs on.
        for (int number : {5, 2}) {
            MatchGame again;
            std::string error;
            ASSERT_TRUE(playMatchGame(rules, levelA, levelB, 11, number, again, error));
            EXPECT_EQ(gameLine(again), gameLine(games[number - 1]));
        }
        std::set<std::string> otherSeed;
        for (const MatchGame& g : playGames(rules, levelA, levelB, 12, 6)) {
            otherSeed.insert(gameLine(g));
        }
        // Looks at games 1, 3 and 5, one from each pair. One or two of them may recur under the
        // other seed by chance, but not all three.
        EXPECT_FALSE(otherSeed.count(gameLine(games[0])) && otherSeed.count(gameLine(games[2])) &&
                     otherSeed.count(gameLine(games[4])));
    }
}

TEST_F(Match, TheDrawRulesEndGamesThatWouldGoOnForEver) {
    struct Case {
        int levelA;
        int levelB;
        MatchRules rules;
        GameEnd expected; // at least one game ends so
    };
    // Novice against itself without a cap can only end by a win or by repeating; random movers
    // wander until the cap.
    const Case cases[] = {{Novice, Novice, {4, 0}, GameEnd::Repetition}, {0, 0, {4, 60}, GameEnd::PlyCap}};
    // Four seeds of four games give 16 games a case. Each is replayed by the rules however it
    // ended, and one with the expected end is enough.
    for (const Case& c : cases) {
        int expected = 0;
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            for (const MatchGame& g : playGames(c.rules, c.levelA, c.levelB, seed, 4)) {
                expectPlayedByTheRules(g, c.rules);
                expected += g.end == c.expected;
            }
        }
        EXPECT_GT(expected, 0) << c.levelA << " vs " << c.levelB;
    }
}

// Both levels are 0, so the score can tell the first level's colour only from the game number. A
// draw is given as a ply cap.
MatchGame result(int number, std::int32_t winner) {
    return {number, 0, 0, winner, winner == NoSide ? GameEnd::PlyCap : GameEnd::Won, 1, "", {}};
}

TEST(MatchScore, EloAndItsIntervalComeFromTheFirstLevelsPairs) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<std::int32_t> winners; // game 1 first; the first level is White in odd games
        int wins, losses, draws;
        double elo, error;
    };
    // Elo is 400 * log10(p / (1 - p)) for the score share p. In the second case the pairs differ
    // from their mean of 1.5 by 0.5, -0.5 and 0, squares summing to 0.5; times 3/2 for three
    // pairs, rooted and divided by 6 games, that is the standard error of p. The factor 400 / (ln
    // 10 * p * (1 - p)) turns it into Elo, and 1.96 makes it a 95 % interval. A share of 0 or 1
    // has no finite Elo, and a single pair has no spread to measure.
    const Case cases[] = {
        // White wins every game: a win and a loss in each pair, so no spread.
        {{White, White, White, White}, 2, 2, 0, 0.0, 0.0},
        // Pairs of 2, 1 and 1.5 points: 75 %.
        {{White, Black, White, White, NoSide, Black},
         4,
         1,
         1,
         400 * std::log10(3.0),
         1.96 * std::sqrt(0.5 * 3 / 2) / 6 * 400 / (std::log(10.0) * 0.75 * 0.25)},
        // An odd game makes a pair of its own.
        {{White, Black, NoSide},
         2,
         0,
         1,
         400 * std::log10(5.0),
         1.96 * (2.0 / 9) * 400 / (std::log(10.0) * 5 / 36)},
        {{Black, White}, 0, 2, 0, -inf, inf},
        {{White, Black}, 2, 0, 0, inf, inf},
        {{White}, 1, 0, 0, inf, inf},
        {{NoSide}, 0, 0, 1, 0.0, inf},
    };
    for (const Case& c : cases) {
        std::vector<MatchGame> games;
        for (std::size_t i = 0; i < c.winners.size(); ++i) {
            // Numbers start at 1, which makes the first entry an odd game with the first level as
            // White.
            games.push_back(result(static_cast<int>(i) + 1, c.winners[i]));
        }
        const MatchScore s = scoreMatch(games);
        EXPECT_EQ(s.wins, c.wins);
        EXPECT_EQ(s.losses, c.losses);
        EXPECT_EQ(s.draws, c.draws);
        for (auto [got, want] : {std::pair{s.elo, c.elo}, std::pair{s.error, c.error}}) {
            // Infinities are compared exactly, sign included: the difference of two equal
            // infinities is not a number, so a tolerance test would fail.
            if (std::isinf(want)) {
                EXPECT_EQ(got, want);
            } else {
                EXPECT_NEAR(got, want, 1e-9);
            }
        }
    }
}

} // namespace
