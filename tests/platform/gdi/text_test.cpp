/*
 * Draws and measures text on an in-memory surface, then checks the pixels and the returned sizes.
 * The fixture gives each of its tests a fresh white surface and a context on it, and ink() reduces
 * a drawing to the box its glyphs occupy. Glyph shapes depend on the font, so expectations come
 * from GetTextExtentPoint32W and GetTextMetricsW or are given as ranges, not as exact pictures.
 * The last test starts its own program again to see how text calls behave without fonts.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint32_t Paper = 0x00FFFFFF;
// Surface pixels are 0x00RRGGBB and COLORREF values 0x00BBGGRR; with only green set, the two forms
// are the same number.
constexpr std::uint32_t Band = 0x0000FD00; // RGB(0,253,0) as a surface pixel

struct Text : ::testing::Test {
    platform::Surface surface;
    HDC dc = nullptr;
    void SetUp() override {
        surface.resize(240, 60, Paper);
        dc = platform::createSurfaceDC(&surface, {0, 0}, nullptr, 0);
        // A fatal failure here makes the framework skip the test body; TearDown still runs.
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { platform::releaseSurfaceDC(dc); }
    std::uint32_t at(int x, int y) const {
        // Rows follow one another without gaps. The index is not checked, so callers stay within
        // the surface.
        return surface.pixels[static_cast<std::size_t>(y) * surface.width + x];
    }
    // The box of pixels that are neither paper nor `background`.
    RECT ink(std::uint32_t background) const {
        // Starts inside out, so the first ink pixel sets all four sides. A blank surface leaves
        // left greater than right, which is why tests assert left < right before trusting the box.
        RECT box{surface.width, surface.height, -1, -1};
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                std::uint32_t p = at(x, y);
                if (p != Paper && p != background) {
                    // Right and bottom are exclusive: a single ink pixel at (5, 7) gives {5, 7, 6,
                    // 8}.
                    box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                           std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
                }
            }
        }
        return box;
    }
};

TEST_F(Text, SystemFontIsLegibleOnTheSmallScreen) {
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_GE(tm.tmHeight, 12);
    EXPECT_LE(tm.tmHeight, 14);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 3);
    SIZE size{};
    // The count is given explicitly and must match the literal's 26 characters.
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Game Over and Nobody Wins.", 26, &size));
    EXPECT_EQ(size.cy, tm.tmHeight);
    // 180 is the width of the status rectangle in the next test, 210 - 30.
    EXPECT_LT(size.cx, 180); // fits the status line
    EXPECT_GT(size.cx, 100);
}

// The status line: centred, top-aligned, clipped to its rectangle, on the background colour.
TEST_F(Text, CentredTextOnAnOpaqueBand) {
    SetBkColor(dc, RGB(0, 253, 0));
    SetTextColor(dc, RGB(0, 0, 0));
    RECT status{30, 10, 210, 50};
    // Kept in a variable so that the string drawn and the string measured cannot drift apart; both
    // calls pass its 23 characters.
    const WCHAR* text = u"Please start a new game";
    ASSERT_GT(DrawTextW(dc, text, 23, &status, DT_CENTER), 0);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, 23, &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The band: exactly the text's cells, from the top of the rectangle.
    int left = 30 + (180 - size.cx) / 2;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 240; ++x) {
            // With a text width of 120 and a height of 13, left is 30 + 60 / 2 = 60 and the cells
            // are x 60 to 179, y 10 to 22. Outside them everything must still be paper, including
            // the rest of the rectangle.
            bool cell = x >= left && x < left + size.cx && y >= 10 && y < 10 + tm.tmHeight;
            if (!cell) {
                ASSERT_EQ(at(x, y), Paper) << x << "," << y;
            }
        }
    }
    // The band's two top corners show that the background starts at the computed left edge and
    // reaches the last measured column.
    EXPECT_EQ(at(left, 10), Band);
    EXPECT_EQ(at(left + size.cx - 1, 10), Band);
    // The ink is centred in the rectangle.
    RECT box = ink(Band);
    ASSERT_LT(box.left, box.right);
    // The rectangle's middle is (30 + 210) / 2 = 120. The tolerance is for the blank margins of
    // the first and last glyphs, which count in the measured width but not in the ink.
    EXPECT_NEAR((box.left + box.right) / 2.0, 120.0, 2.0);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 10 + tm.tmHeight);
    // Black ink with anti-aliased edges: some pixels pure black, some between.
    int solid = 0, mixed = 0;
    for (std::uint32_t p : surface.pixels) {
        solid += p == 0;
        // Leaves out the three pure colours, so only blends of text and background are counted.
        mixed += p != 0 && p != Band && p != Paper;
    }
    EXPECT_GT(solid, 0);
    EXPECT_GT(mixed, 20);
}

TEST_F(Text, ClippedToItsRectangleUnlessToldNot) {
    const WCHAR* text = u"A rather long line that cannot fit";
    // 40 pixels wide and 6 high, while the system font is at least 12 high, so clipping has to act
    // both across and down.
    RECT small{100, 20, 140, 26}; // narrower and lower than the text
    DrawTextW(dc, text, -1, &small, DT_CENTER);
    // Passing Paper as the background counts every pixel that is not white.
    RECT box = ink(Paper);
    ASSERT_LT(box.left, box.right);
    EXPECT_GE(box.left, 100);
    EXPECT_LE(box.right, 140);
    EXPECT_GE(box.top, 20);
    EXPECT_LE(box.bottom, 26);
    // Wipes the clipped drawing, so the second box measures the unclipped one alone.
    surface.resize(240, 60, Paper);
    DrawTextW(dc, text, -1, &small, DT_CENTER | DT_NOCLIP);
    box = ink(Paper);
    // Centred text that is too wide spills over both sides of the rectangle, so both edges are
    // checked.
    EXPECT_LT(box.left, 100);
    EXPECT_GT(box.right, 140);
}

TEST_F(Text, TransparentModeLeavesTheBackground) {
    SetBkMode(dc, TRANSPARENT);
    // The colour is still set in transparent mode, so that a background painted by mistake would
    // show up as Band.
    SetBkColor(dc, RGB(0, 253, 0));
    RECT r{0, 0, 240, 30};
    DrawTextW(dc, u"Black's turn...", -1, &r, DT_LEFT);
    for (std::uint32_t p : surface.pixels) {
        ASSERT_NE(p, Band);
    }
    // Also proves that something was drawn: without ink, left would be 240.
    EXPECT_LT(ink(Paper).left, 4);
}

TEST_F(Text, AlignmentLinesAndMeasuring) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE size{};
    GetTextExtentPoint32W(dc, u"OK", 2, &size);
    // An empty rectangle away from the origin: the calculation keeps left and top and moves right
    // and bottom, so the differences are the size.
    RECT calc{10, 5, 10, 5};
    EXPECT_EQ(DrawTextW(dc, u"OK", -1, &calc, DT_CALCRECT), tm.tmHeight);
    EXPECT_EQ(calc.right - calc.left, size.cx);
    EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);
    for (std::uint32_t p : surface.pixels) {
        ASSERT_EQ(p, Paper); // measuring draws nothing
    }
    // Word breaks wrap at spaces; line breaks always break.
    RECT narrow{0, 0, 60, 0};
    // Here the right side is an input, the wrapping limit of 60; the bottom is only a result.
    int wrapped = DrawTextW(dc, u"one two three four", -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(wrapped, 2 * tm.tmHeight);
    EXPECT_LE(narrow.right, 60);
    RECT lines{0, 0, 200, 0};
    // "\r\n" counts as one break, so the text has three lines and not four.
    EXPECT_EQ(DrawTextW(dc, u"one\ntwo\r\nthree", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
    // The call before has already changed `lines`; that does no harm, as only the returned height
    // is checked. DT_SINGLELINE makes the line break lose its effect.
    EXPECT_EQ(DrawTextW(dc, u"one\ntwo", -1, &lines, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    // Right and vertically centred.
    RECT r{0, 0, 240, 60};
    SetBkColor(dc, RGB(0, 253, 0));
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextW(dc, u"OK", -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    // The band touches the last column, 239. With a height of 13 it starts at row (60 - 13) / 2 =
    // 23. The next check looks one column to the left of it, at half height.
    EXPECT_EQ(at(239, (60 - tm.tmHeight) / 2), Band);
    EXPECT_EQ(at(240 - size.cx - 1, 30), Paper);
    // The '&' prefix is not drawn and does not count; "&&" is one '&'.
    RECT a{0, 0, 240, 0}, b{0, 0, 240, 0}, c{0, 0, 240, 0};
    // Each call gets a rectangle of its own, because DT_CALCRECT overwrites it and the widths are
    // compared afterwards.
    DrawTextW(dc, u"&New", -1, &a, DT_CALCRECT);
    DrawTextW(dc, u"New", -1, &b, DT_CALCRECT);
    DrawTextW(dc, u"&New", -1, &c, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(c.right, b.right);
}

TEST_F(Text, DialogFontFromItsDescription) {
    LOGFONTW normal{};
    // A negative height asks for the size of the characters themselves; a positive one would mean
    // the whole cell.
    normal.lfHeight = -11;
    normal.lfWeight = FW_NORMAL;
    // Six letters and the terminating zero.
    std::copy_n(u"System", 7, normal.lfFaceName);
    // A copy that differs in weight alone, so a difference in width or ink can come from nothing
    // else.
    LOGFONTW bold = normal;
    bold.lfWeight = FW_BOLD;
    HFONT n = CreateFontIndirectW(&normal);
    HFONT b = CreateFontIndirectW(&bold);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(b, nullptr);
    SIZE sn{}, sb{};
    HGDIOBJ old = SelectObject(dc, n);
    GetTextExtentPoint32W(dc, u"Options", 7, &sn);
    SelectObject(dc, b);
    GetTextExtentPoint32W(dc, u"Options", 7, &sb);
    EXPECT_GE(sb.cx, sn.cx);
    // Bold is heavier: more ink for the same word (some faces keep the regular's widths).
    auto inkOf = [&](HFONT font) {
        std::fill(surface.pixels.begin(), surface.pixels.end(), Paper);
        SelectObject(dc, font);
        RECT r{0, 0, 240, 30};
        DrawTextW(dc, u"Options", 7, &r, DT_LEFT | DT_SINGLELINE);
        long sum = 0;
        for (std::uint32_t p : surface.pixels) {
            // Measures darkness from the blue channel: white adds 0, black 255, and a blended edge
            // something between, so anti-aliased pixels count in proportion.
            sum += 255 - static_cast<long>(p & 0xFF);
        }
        return sum;
    };
    const long normalInk = inkOf(n);
    const long boldInk = inkOf(b); // the last one selected
    // Requires a tenth more ink; multiplying before dividing keeps the integer arithmetic exact
    // enough: 1000 needs more than 1100.
    EXPECT_GT(boldInk, normalInk * 11 / 10);
    // Selecting returns the font selected before, which is b only because its ink was measured
    // last. Restoring the old font also frees b for deletion, since a selected object is not
    // deleted.
    EXPECT_EQ(SelectObject(dc, old), b);
    EXPECT_TRUE(DeleteObject(n));
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST_F(Text, BadArgumentsFail) {
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(nullptr, u"x", 1, &r, 0), 0);
    EXPECT_EQ(DrawTextW(dc, nullptr, 1, &r, 0), 0);
    EXPECT_EQ(DrawTextW(dc, u"x", 1, nullptr, 0), 0);
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32W(dc, u"x", -2, &size));
    EXPECT_FALSE(GetTextMetricsW(reinterpret_cast<HDC>(0x99), nullptr));
}

// The faces are loaded once a process: the test runs its checks in a process of its own, which
// has loaded none, so that it holds in a test program run as one process too.
TEST(TextWithoutFonts, CallsFailAndSaySoOnce) {
    // The variable tells the child from the parent. The parent starts the child, checks its result
    // and returns; without the mark, the child would start another child in turn.
    if (std::getenv("QUINTAROLE_FRESH_TEXT_PROCESS") == nullptr) {
        // /proc/self/exe is the running test program. The filter must follow any renaming of this
        // test: one that matches nothing also exits with 0, and the parent would pass without a
        // check being made.
        const apptest::Result child = apptest::run(
            {"/proc/self/exe", "--gtest_filter=TextWithoutFonts.CallsFailAndSaySoOnce"},
            {{"QUINTAROLE_FRESH_TEXT_PROCESS", "1"}, {"QUINTAROLE_FONT_DIR", "/nonexistent-font-dir"}});
        EXPECT_EQ(child.status, 0) << child.out << child.err;
        return;
    }
    platform::Surface s;
    s.resize(40, 20, Paper);
    HDC dc = platform::createSurfaceDC(&s, {0, 0}, nullptr, 0);
    RECT r{0, 0, 40, 20};
    // Capturing starts before the first text call, because the message appears only once and would
    // otherwise be missed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DrawTextW(dc, u"Hi", -1, &r, DT_CENTER), 0);
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32W(dc, u"Hi", 2, &size));
    TEXTMETRICW tm{};
    EXPECT_FALSE(GetTextMetricsW(dc, &tm));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent-font-dir/"), std::string::npos) << said;
    // Three calls fail, yet only one line is written.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said; // once
    // The failed drawing must not have painted even its background.
    for (std::uint32_t p : s.pixels) {
        ASSERT_EQ(p, Paper);
    }
    platform::releaseSurfaceDC(dc);
}

} // namespace
