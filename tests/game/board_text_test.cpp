#include "game/board_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(BoardText, ReadsAndWritesEveryPointState) {
    const std::string start = "w..b.....w.b.wwbbbwbw";
    std::int32_t states[PointCount];
    ASSERT_TRUE(boardFromText(start, states));
    EXPECT_EQ(states[0], White);
    EXPECT_EQ(states[1], Empty);
    EXPECT_EQ(states[3], Black);
    EXPECT_EQ(boardToText(states), start);
    states[1] = Doomed;
    states[2] = Wall;
    EXPECT_EQ(boardToText(states).substr(0, 3), "wD#");
}

TEST(BoardText, NamesWhatIsWrong) {
    std::int32_t states[PointCount];
    const struct {
        std::string text;
        int bad;
    } cases[] = {
        {"", -1},
        {"w..b.....w.b.wwbbbwb", -1},   // 20 characters
        {"w..b.....w.b.wwbbbwbw.", -1}, // 22
        {"w..B.....w.b.wwbbbwbw", 3},
        {"w..b.....w.b.wwbbbwbD", 20},
        {std::string("w..b.....w.b.wwbbbwb\0", 21), 20},
    };
    for (const auto& c : cases) {
        int bad = 99;
        EXPECT_FALSE(boardFromText(c.text, states, &bad)) << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
    }
}
