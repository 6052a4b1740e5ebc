// The keyboard stylus: arrows move it among a window's points, Enter and Space tap where it
// stands by the pen's road, its mark lies over the window's own drawing, and the pen hides it.
#include "platform/headless/headless_presenter.h"
#include "platform/wm/keyboard.h"
#include "support/windows.h"

#include <gtest/gtest.h>

using namespace wmtest;

namespace {

constexpr std::uint32_t Mark = 0xFF00FF;

class Stylus : public ::testing::Test {
  protected:
    void SetUp() override {
        registerTestClass();
        platform::setPresenter(&screen);
        main = makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294);
        platform::setKeyboardTargets(main, points, 3);
        SetFocus(main);
        settle();
    }
    void TearDown() override {
        platform::setKeyboardTargets(nullptr, nullptr, 0);
        DestroyWindow(main);
        platform::setPresenter(nullptr);
    }
    void press(UINT key) {
        screen.key(key);
        settle();
    }
    // The mark's corner, top left of the point on screen.
    bool markAt(POINT client) const {
        const int x = client.x - platform::KeyboardStylusReach;
        const int y = client.y + 26 - platform::KeyboardStylusReach;
        return screen.pixel(x, y) == Mark && screen.pixel(x + 3, y) == Mark && screen.pixel(x, y + 3) == Mark;
    }

    static constexpr POINT points[3] = {{40, 100}, {120, 100}, {200, 60}};
    platform::headless::HeadlessPresenter screen;
    HWND main = nullptr;
};

} // namespace

TEST_F(Stylus, ArrowsMoveTheMarkAndEnterTapsWhereItStands) {
    EXPECT_FALSE(markAt(points[1])) << "no mark before a key";
    press(VK_RIGHT); // the first key shows it, on the point amid the others
    EXPECT_TRUE(markAt(points[1]));
    press(VK_RIGHT);
    EXPECT_TRUE(markAt(points[2]));
    EXPECT_FALSE(markAt(points[1]));
    press(VK_UP); // nothing further up: it stays
    EXPECT_TRUE(markAt(points[2]));
    press(VK_LEFT);
    press(VK_LEFT);
    EXPECT_TRUE(markAt(points[0]));

    seen.clear();
    press(VK_RETURN);
    press(VK_SPACE);
    const auto downs = only(WM_LBUTTONDOWN);
    const auto ups = only(WM_LBUTTONUP);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, main);
    EXPECT_EQ(LOWORD(downs[0].lParam), 40);
    EXPECT_EQ(HIWORD(downs[0].lParam), 100);
    EXPECT_EQ(LOWORD(ups[1].lParam), 40);
    EXPECT_TRUE(markAt(points[0])) << "its own taps leave it shown";

    screen.tap(150, 200); // the pen
    settle();
    EXPECT_FALSE(markAt(points[0]));
    seen.clear();
    press(VK_RETURN); // shows it again, and taps nothing yet
    EXPECT_TRUE(markAt(points[0]));
    EXPECT_EQ(count(WM_LBUTTONDOWN), 0);
}

TEST_F(Stylus, AWindowOverThePointHidesTheMarkAndTakesNoTapFromIt) {
    press(VK_LEFT);
    press(VK_LEFT);
    ASSERT_TRUE(markAt(points[0]));
    HWND over = makeWindow(WS_VISIBLE, nullptr, 0, 100, 100, 60, 0, u"Over", WS_EX_NOACTIVATE);
    settle();
    EXPECT_FALSE(markAt(points[0]));
    POINT shown{};
    EXPECT_FALSE(platform::keyboardStylusAt(shown));
    seen.clear();
    press(VK_RETURN);
    EXPECT_EQ(count(WM_LBUTTONDOWN, main), 0);
    DestroyWindow(over);
    settle();
    EXPECT_TRUE(markAt(points[0]));
}
