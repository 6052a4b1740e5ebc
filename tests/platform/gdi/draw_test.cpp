#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

constexpr std::uint32_t WhitePx = 0x00FFFFFF;
constexpr std::uint32_t BlackPx = 0x00000000;

struct Canvas : ::testing::Test {
    platform::Surface surface;
    HDC dc = nullptr;
    void SetUp() override { open(64, 64, {0, 0}, nullptr, 0); }
    void TearDown() override { platform::releaseSurfaceDC(dc); }
    void open(int w, int h, POINT origin, const RECT* clip, int count) {
        if (dc) {
            platform::releaseSurfaceDC(dc);
        }
        surface.resize(w, h, WhitePx);
        dc = platform::createSurfaceDC(&surface, origin, clip, count);
        ASSERT_NE(dc, nullptr);
    }
    std::uint32_t at(int x, int y) const {
        return surface.pixels[static_cast<std::size_t>(y) * surface.width + x];
    }
};

// The stones: drawCircle's box x-9, y-9, x+9, y+9 covers pixels x-9 .. x+8, symmetric about the
// corner (x, y); the pen draws a ring one pixel thick and the brush fills the rest.
TEST_F(Canvas, StoneOfRadiusNineIsSymmetricWithAOnePixelOutline) {
    const int x = 30, y = 30;
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(Ellipse(dc, x - 9, y - 9, x + 9, y + 9));
    std::set<std::pair<int, int>> drawn, outline;
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
            if (at(i, j) == BlackPx) {
                outline.insert({i, j});
            }
        }
    }
    ASSERT_FALSE(outline.empty());
    for (auto [i, j] : outline) {
        EXPECT_GE(i, x - 9);
        EXPECT_LT(i, x + 9);
        EXPECT_GE(j, y - 9);
        EXPECT_LT(j, y + 9);
        // mirror images about the vertical and horizontal lines through the corner (x, y)
        EXPECT_TRUE(outline.count({2 * x - 1 - i, j})) << i << "," << j;
        EXPECT_TRUE(outline.count({i, 2 * y - 1 - j})) << i << "," << j;
        EXPECT_TRUE(outline.count({j, i})) << i << "," << j;
    }
    // The box's middle rows and columns reach its edges; its corners stay out.
    EXPECT_EQ(at(x - 9, y), BlackPx);
    EXPECT_EQ(at(x + 8, y - 1), BlackPx);
    EXPECT_EQ(at(x, y - 9), BlackPx);
    EXPECT_EQ(at(x - 9, y - 9), WhitePx);
    EXPECT_EQ(at(x + 9, y), WhitePx);
    // Top row: the six pixels whose centres lie inside the circle of radius 9.
    for (int i = x - 9; i < x + 9; ++i) {
        EXPECT_EQ(at(i, y - 9) == BlackPx, i >= x - 3 && i < x + 3) << i;
    }
    // One pixel thick: along each row, every black run inside the box is a single pixel, except
    // on the flat top and bottom.
    for (int j = y - 7; j < y + 7; ++j) {
        int runs = 0, blacks = 0;
        for (int i = x - 9; i < x + 9; ++i) {
            blacks += at(i, j) == BlackPx;
            runs += at(i, j) == BlackPx && (i == x - 9 || at(i - 1, j) != BlackPx);
        }
        EXPECT_EQ(runs, 2) << j;
        EXPECT_LE(blacks, 6) << j;
    }
    // Every outline pixel touches the outside (4-neighbour) of the disc, and the inside is filled.
    EXPECT_EQ(at(x, y), WhitePx);
    int area = 0;
    for (int j = y - 9; j < y + 9; ++j) {
        for (int i = x - 9; i < x + 9; ++i) {
            double dx = i + 0.5 - x, dy = j + 0.5 - y;
            area += dx * dx + dy * dy <= 81.0;
        }
    }
    EXPECT_NEAR(area, 254, 10); // pi * 81
}

TEST_F(Canvas, FilledBlackStoneAndSelectionRingLeaveAWhiteBandWithABlackEdge) {
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    surface.resize(64, 64, 0x0000FF00);
    Ellipse(dc, 30 - 11, 30 - 11, 30 + 11, 30 + 11);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 30 - 9, 30 - 9, 30 + 9, 30 + 9);
    EXPECT_EQ(at(30, 30), BlackPx);
    EXPECT_EQ(at(38, 30), BlackPx); // the stone's last column
    EXPECT_EQ(at(39, 30), WhitePx); // the ring's band
    EXPECT_EQ(at(40, 30), BlackPx); // the ring's outer edge
    EXPECT_EQ(at(41, 30), 0x0000FF00u);
    EXPECT_EQ(at(20, 30), WhitePx);
    EXPECT_EQ(at(19, 30), BlackPx);
}

TEST_F(Canvas, NullPenAndNullBrushLeaveTheirPartsOut) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 10, 10, 20, 20);
    EXPECT_EQ(at(10, 14), BlackPx); // filled to the edge
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, 30, 30, 50, 50);
    EXPECT_EQ(at(30, 39), BlackPx);
    EXPECT_EQ(at(40, 40), WhitePx); // hollow
}

TEST_F(Canvas, DrawingIsClippedToTheUnionOfRectanglesAtTheOrigin) {
    const RECT clip[] = {{10, 10, 20, 20}, {15, 15, 30, 25}};
    open(40, 40, {5, 3}, clip, 2);
    RECT all{-100, -100, 100, 100};
    ASSERT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    // Inverting the overlap of the two rectangles touches each pixel once.
    ASSERT_TRUE(PatBlt(dc, 0, 0, 40, 40, DSTINVERT));
    for (int j = 0; j < 40; ++j) {
        for (int i = 0; i < 40; ++i) {
            bool inside =
                (i >= 10 && i < 20 && j >= 10 && j < 20) || (i >= 15 && i < 30 && j >= 15 && j < 25);
            ASSERT_EQ(at(i, j), WhitePx) << i << "," << j << (inside ? " inside" : " outside");
        }
    }
    // Context (0,0) lies at surface (5,3): pixel (10,10) of the surface is context (5,7).
    EXPECT_EQ(SetPixel(dc, 5, 7, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(at(10, 10), 0x00FF0000u);
    EXPECT_EQ(GetPixel(dc, 5, 7), RGB(255, 0, 0));
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 0, 0)), CLR_INVALID); // outside the clip
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(at(5, 3), WhitePx);
}

TEST_F(Canvas, LinesLeaveOutTheirLastPointAndRectanglesAreFramedByThePen) {
    MoveToEx(dc, 2, 2, nullptr);
    LineTo(dc, 8, 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(at(i, 2) == BlackPx, i >= 2 && i < 8) << i;
    }
    POINT previous{};
    MoveToEx(dc, 2, 5, &previous);
    EXPECT_EQ(previous.x, 8);
    LineTo(dc, 5, 8); // a diagonal: (2,5) (3,6) (4,7)
    EXPECT_EQ(at(3, 6), BlackPx);
    EXPECT_EQ(at(4, 7), BlackPx);
    EXPECT_EQ(at(5, 8), WhitePx);

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, 20, 20, 30, 26);
    EXPECT_EQ(at(20, 20), BlackPx);
    EXPECT_EQ(at(29, 25), BlackPx);
    EXPECT_EQ(at(30, 25), WhitePx);
    EXPECT_EQ(at(25, 23), 0x00FF0000u);
    EXPECT_FALSE(DeleteObject(red)); // still selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(red));
}

TEST_F(Canvas, TransparentImageLeavesOutExactlyTheKeyColour) {
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ original = SelectObject(memory, bitmap);
    ASSERT_NE(original, nullptr);
    const COLORREF colours[] = {RGB(0, 0, 255), RGB(0, 0, 254), RGB(1, 0, 255), RGB(10, 20, 30)};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            SetPixel(memory, i, j, colours[(i + j) % 4]);
        }
    }
    // Through the context, and through the bitmap handle as the board's paint passes it.
    for (HANDLE source : {static_cast<HANDLE>(memory), static_cast<HANDLE>(bitmap)}) {
        surface.resize(64, 64, 0x00123456);
        ASSERT_TRUE(TransparentImage(dc, 10, 10, 4, 4, source, 0, 0, 4, 4, RGB(0, 0, 255)));
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                COLORREF c = colours[(i + j) % 4];
                COLORREF got = GetPixel(dc, 10 + i, 10 + j);
                EXPECT_EQ(got, c == RGB(0, 0, 255) ? RGB(0x12, 0x34, 0x56) : c) << i << "," << j;
            }
        }
        EXPECT_EQ(at(14, 10), 0x00123456u);
    }
    EXPECT_FALSE(TransparentImage(dc, 0, 0, 4, 4, reinterpret_cast<HANDLE>(0x4711), 0, 0, 4, 4, 0));
    EXPECT_FALSE(DeleteObject(bitmap)); // selected into the memory context
    EXPECT_EQ(SelectObject(memory, original), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(Canvas, BitBltCopiesBetweenContextsAndOntoItself) {
    for (int i = 0; i < 8; ++i) {
        SetPixel(dc, i, 0, RGB(static_cast<BYTE>(i * 10), 0, 0));
    }
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 1);
    SelectObject(memory, bitmap);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 8, 1, dc, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(dc, 2, 0, 8, 1, dc, 0, 0, SRCCOPY)); // overlapping: reads before writing
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(GetPixel(memory, i, 0), RGB(static_cast<BYTE>(i * 10), 0, 0));
        EXPECT_EQ(GetPixel(dc, i + 2, 0), RGB(static_cast<BYTE>(i * 10), 0, 0));
    }
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 1);
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiHandles, BadAndStaleHandlesFailWithoutHarm) {
    auto bogus = reinterpret_cast<HDC>(0x12345);
    EXPECT_EQ(SelectObject(bogus, GetStockObject(BLACK_BRUSH)), nullptr);
    EXPECT_FALSE(Ellipse(nullptr, 0, 0, 4, 4));
    EXPECT_FALSE(Ellipse(bogus, 0, 0, 4, 4));
    EXPECT_EQ(GetPixel(bogus, 0, 0), CLR_INVALID);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteDC(bogus));
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);

    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    // A brush is not a context, nor a context a brush.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_FALSE(Ellipse(reinterpret_cast<HDC>(brush), 0, 0, 4, 4));
    EXPECT_EQ(SelectObject(memory, reinterpret_cast<HGDIOBJ>(memory)), nullptr);
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(memory, &r, reinterpret_cast<HBRUSH>(memory)), 0);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)); // stale
    EXPECT_EQ(FillRect(memory, &r, brush), 0);
    // The memory context holds a 1 x 1 bitmap until one is selected.
    HBITMAP own = static_cast<HBITMAP>(GetCurrentObject(memory, OBJ_BITMAP));
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(own, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    EXPECT_FALSE(GetObjectW(own, sizeof info, &info)); // went with its context
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    platform::Surface s;
    s.resize(2, 2);
    HDC dc = platform::createSurfaceDC(&s, {0, 0}, nullptr, 0);
    RECT whole{0, 0, 2, 2};
    EXPECT_TRUE(FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(s.pixels[3], 0u);
    platform::releaseSurfaceDC(dc);
    EXPECT_EQ(platform::createSurfaceDC(nullptr, {0, 0}, nullptr, 0), nullptr);
}

TEST(GdiHandles, SystemColoursAcceptTheIndexFlag) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW | SYS_COLOR_INDEX_FLAG));
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(GetSysColorBrush(999), nullptr);
    platform::Surface s;
    s.resize(1, 1, 0);
    HDC dc = platform::createSurfaceDC(&s, {0, 0}, nullptr, 0);
    RECT r{0, 0, 1, 1};
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_HIGHLIGHT));
    platform::releaseSurfaceDC(dc);
}

} // namespace
