// One move, three ways: the tests' reference rules, the rules over a position value and the live
// board's move must agree on every position tried.
#include "support/analysis_fixture.h"
#include "support/random_positions.h"
#include "support/reference.h"

#include "game/captures.h"
#include "game/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// A position with Black to move, and the same with the colours exchanged and White to move.
std::vector<Position> bothSides(const RandomPosition& random) {
    Position black;
    Position white;
    for (int p = 0; p < PointCount; ++p) {
        const int s = random.states[p];
        black.states[p] = s;
        white.states[p] = s == Black ? White : s == White ? Black : s;
    }
    black.sideToMove = Black;
    white.sideToMove = White;
    return {black, white};
}

// Stones thrown on the board at random, 3 to 8 a side: crowded boards, where captures and game
// ends are common.
std::vector<RandomPosition> randomPlacements(int count, std::mt19937& random) {
    std::vector<RandomPosition> out(static_cast<std::size_t>(count));
    for (RandomPosition& position : out) {
        int points[PointCount];
        for (int p = 0; p < PointCount; ++p) {
            points[p] = p;
            position.states[p] = Empty;
        }
        std::shuffle(points, points + PointCount, random);
        const int black = 3 + static_cast<int>(random() % 6);
        const int white = 3 + static_cast<int>(random() % 6);
        for (int i = 0; i < black + white; ++i) {
            position.states[points[i]] = i < black ? Black : White;
        }
    }
    return out;
}

int countOf(const std::int32_t states[PointCount], std::int32_t side) {
    return static_cast<int>(std::count(states, states + PointCount, side));
}

} // namespace

TEST(RulesAgreement, EveryLegalMoveOfManyRandomPositionsComesOutAlikeThreeWays) {
    std::mt19937 random(2026);
    int moves = 0;
    int captures = 0;
    int ends = 0;
    std::vector<RandomPosition> samples = randomPositions(150, random, 30);
    const std::vector<RandomPosition> crowded = randomPlacements(500, random);
    samples.insert(samples.end(), crowded.begin(), crowded.end());
    for (const RandomPosition& sample : samples) {
        for (const Position& start : bothSides(sample)) {
            const std::int32_t side = start.sideToMove;
            const auto referenceSlides = referenceMoves(start.states, side);
            // The legal slides are the reference's, in its order, and no others.
            Slide slides[MostSlides];
            const int count = legalSlides(start.states, side, slides);
            ASSERT_EQ(count, static_cast<int>(referenceSlides.size()));
            for (int from = -1; from <= PointCount; ++from) {
                for (int to = -1; to <= PointCount; ++to) {
                    const bool listed = std::find(referenceSlides.begin(), referenceSlides.end(),
                                                  std::pair{from, to}) != referenceSlides.end();
                    ASSERT_EQ(isLegalSlide(start.states, side, from, to), listed) << from << "-" << to;
                }
            }
            for (int i = 0; i < count; ++i) {
                const auto [from, to] = slides[i];
                ASSERT_EQ(std::pair(from, to), referenceSlides[static_cast<std::size_t>(i)]);
                const std::string before = boardToText(start.states);
                SCOPED_TRACE(before + (side == Black ? " b " : " w ") + std::to_string(from) + "-" +
                             std::to_string(to));

                int expected[PointCount];
                std::copy(start.states, start.states + PointCount, expected);
                reference::playOn(expected, side, from, to);
                const std::string after = boardToText(expected);

                Position held = start;
                const MoveOutcome outcome = playMoveOn(held, from, to);
                ASSERT_EQ(boardToText(held.states), after);
                ASSERT_EQ(held.sideToMove, opponentOf(side));
                const int taken =
                    countOf(start.states, opponentOf(side)) - countOf(expected, opponentOf(side));
                ASSERT_EQ(outcome.capturedCount, taken);
                for (int p = 0; p < PointCount; ++p) {
                    const bool removed = start.states[p] != Empty && p != from && expected[p] == Empty;
                    ASSERT_EQ((outcome.captured >> p) & 1u, removed ? 1u : 0u) << "point " << p;
                }
                const int white = countOf(expected, White);
                const int black = countOf(expected, Black);
                ASSERT_EQ(outcome.whiteStones, white);
                ASSERT_EQ(outcome.blackStones, black);
                const std::int32_t winner = white < 3 ? Black : black < 3 ? White : NoSide;
                ASSERT_EQ(outcome.winner, winner);
                ASSERT_EQ(outcome.gameOver, winner != NoSide);

                setLivePosition(positionOf(before, side));
                game.status = InPlay;
                game.winner = NoSide;
                game.selectedPoint = from;
                const MoveOutcome live = playMove(from, to);
                ASSERT_EQ(boardToText(livePosition().states), after);
                ASSERT_EQ(live.captured, outcome.captured);
                ASSERT_EQ(game.sideToMove, opponentOf(side));
                ASSERT_EQ(game.selectedPoint, -1);
                ASSERT_EQ(game.winner, winner);
                ASSERT_EQ(game.status, winner != NoSide ? GameOverPending : InPlay);


                ++moves;
                captures += taken > 0;
                ends += winner != NoSide;
            }
        }
    }
    // The sample reaches what the rules are about, not only quiet moves.
    EXPECT_GT(moves, 10000);
    EXPECT_GT(captures, 100);
    EXPECT_GT(ends, 20);
    game.status = NoGame;
    game.winner = NoSide;
    game.sideToMove = NoSide;
}
