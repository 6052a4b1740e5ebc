// The board picture against the board table: what the paint step relies on.
#include "game/board.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/system/resource.h"
#include "resources/ids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Written as 0x00RRGGBB, the layout of the surface pixels. RGB() puts red in the low byte instead,
// so RGB(0, 0, 255) and the pixel 0x000000FF are the same blue.
constexpr std::uint32_t Green = 0x0000FF00, Yellow = 0x00FFFF00, Red = 0x00FF0000, Black = 0,
                        White = 0x00FFFFFF;

struct Raw {
    const BYTE* data = nullptr;
    DWORD size = 0;
    // Copied bytewise because header fields such as the one at offset 10 are not aligned to four
    // bytes. Nothing checks the offset against size, so the caller has to do that first.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    std::uint16_t u16(std::size_t at) const {
        std::uint16_t v;
        std::memcpy(&v, data + at, 2);
        return v;
    }
};

Raw rawPicture() {
    HINSTANCE module = platform::moduleInstance();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(BoardPicture), RT_BITMAP);
    Raw raw;
    if (found) {
        raw.data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        raw.size = SizeofResource(module, found);
    }
    // Without the resource, data stays null and size 0, which the test checks before it looks at
    // any byte.
    return raw;
}

TEST(BoardPicture, IsAnUncompressedEightBitImageOfFiveColours) {
    Raw raw = rawPicture();
    ASSERT_NE(raw.data, nullptr);
    // At least 14 + 40 + 1024 + 69120 = 70198 bytes. This must hold before the fixed offsets below
    // are read.
    ASSERT_GT(raw.size, 14u + 40u + 1024u + 240u * 288u - 1u);
    // The resource holds a whole bitmap file including its 14-byte file header, so the info header
    // starts at offset 14.
    EXPECT_EQ(raw.data[0], 'B');
    EXPECT_EQ(raw.data[1], 'M');
    EXPECT_EQ(raw.u32(14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(raw.u32(18)), 240);
    // A negative height means rows stored from the top down; both orders are accepted.
    EXPECT_EQ(std::abs(static_cast<std::int32_t>(raw.u32(22))), 288);
    EXPECT_EQ(raw.u16(28), 8);
    EXPECT_EQ(raw.u32(30), 0u); // uncompressed
    std::uint32_t colours = raw.u32(46);
    // Zero stands for the full palette of 256 entries at eight bits per pixel, so either value
    // means 1024 bytes of palette.
    EXPECT_TRUE(colours == 0 || colours == 256) << colours;
    std::uint32_t offset = raw.u32(10);
    ASSERT_EQ(offset, 14u + 40u + 1024u);
    // Rows are padded to a multiple of four bytes, and 240 is one already, so the pixel data is
    // exactly width times height.
    ASSERT_EQ(raw.size, offset + 240u * 288u);
    // The palette holds no pure blue, and the pixels use only the five colours.
    const std::set<std::uint32_t> five = {Green, Yellow, Red, Black, White};
    std::set<std::uint32_t> used;
    for (std::size_t i = 0; i < 256; ++i) {
        // Palette entries are four bytes each, in the order blue, green, red, unused; entry 3
        // starts at 54 + 12 = 66.
        const BYTE* e = raw.data + 54 + i * 4;
        std::uint32_t rgb = (static_cast<std::uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0];
        EXPECT_NE(rgb, 0x000000FFu) << i;
    }
    for (std::size_t i = 0; i < 240u * 288u; ++i) {
        const BYTE* e = raw.data + 54 + raw.data[offset + i] * 4;
        used.insert((static_cast<std::uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0]);
    }
    // Equal sets mean both that no other colour occurs and that each of the five is really used.
    EXPECT_EQ(used, five);
}

// Copies the picture onto a fresh surface for each test. The device context draws into screen, so
// TearDown releases it before the surface is destroyed with the fixture.
struct Picture : ::testing::Test {
    platform::Surface screen;
    HDC dc = nullptr;
    void SetUp() override {
        HBITMAP picture = LoadBitmapW(platform::moduleInstance(), MAKEINTRESOURCEW(BoardPicture));
        ASSERT_NE(picture, nullptr);
        BITMAP info{};
        GetObjectW(picture, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 240);
        EXPECT_EQ(info.bmHeight, 288);
        // As the board is prepared: copied with pure blue as the transparent colour, onto blue.
        screen.resize(240, 288, 0x000000FF);
        dc = platform::createSurfaceDC(&screen, {0, 0}, nullptr, 0);
        ASSERT_TRUE(TransparentImage(dc, 0, 0, 240, 288, picture, 0, 0, 240, 288, RGB(0, 0, 255)));
        DeleteObject(picture);
    }
    void TearDown() override { platform::releaseSurfaceDC(dc); }
    std::uint32_t at(int x, int y) const { return screen.pixels[static_cast<std::size_t>(y) * 240 + x]; }
};

TEST_F(Picture, EveryPixelIsCopiedAndTheStatusRowsArePlainGreen) {
    for (std::uint32_t p : screen.pixels) {
        ASSERT_NE(p, 0x000000FFu);
    }
    // The 54 rows from 234 down to the bottom edge.
    for (int y = 234; y < 288; ++y) {
        for (int x = 0; x < 240; ++x) {
            ASSERT_EQ(at(x, y), Green) << x << "," << y;
        }
    }
}

TEST_F(Picture, PointsAreWhiteDotsThatAStoneCovers) {
    for (int p = 0; p < PointCount; ++p) {
        int x = board[p].x, y = board[p].y;
        // A point's coordinates name the corner where four pixels meet, so its middle is the block
        // from x - 1, y - 1 to x, y. Distances elsewhere are therefore measured from pixel
        // centres, with 0.5 added.
        for (auto [dx, dy] : {std::pair{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}) {
            EXPECT_EQ(at(x + dx, y + dy), White) << "point " << p;
        }
        // about 7 pixels across
        int across = 0;
        // Sixteen pixels of one row, centred on the point, are enough to see both edges of the
        // dot.
        for (int i = x - 8; i < x + 8; ++i) {
            across += at(i, y) == White;
        }
        EXPECT_GE(across, 6) << p;
        EXPECT_LE(across, 8) << p;
    }
    // White occurs only in the dots, well inside a stone of radius 9.
    for (int y = 0; y < 288; ++y) {
        for (int x = 0; x < 240; ++x) {
            if (at(x, y) != White) {
                continue;
            }
            bool near = false;
            for (int p = 0; p < PointCount; ++p) {
                // Less than 5 from some point is enough, which leaves a margin of 4 to the stone's
                // edge.
                near |= std::hypot(x + 0.5 - board[p].x, y + 0.5 - board[p].y) < 5.0;
            }
            ASSERT_TRUE(near) << x << "," << y;
        }
    }
}

TEST_F(Picture, DiscIsYellowAboveAndRedBelowOnAGreenField) {
    for (int y = 0; y < 234; ++y) {
        for (int x = 0; x < 240; ++x) {
            std::uint32_t p = at(x, y);
            // Distance of the pixel's centre from the middle of the disc. The limits overlap
            // around 110, so a pixel on the rim may take either colour; white is passed over
            // because the dots have a test of their own.
            double r = std::hypot(x + 0.5 - 120, y + 0.5 - 120);
            if (p == Yellow) {
                ASSERT_TRUE(r <= 110.5 && y < 120) << x << "," << y;
            } else if (p == Red) {
                ASSERT_TRUE(r <= 110.5 && y >= 120) << x << "," << y;
            } else if (p == Green) {
                ASSERT_GT(r, 109.5) << x << "," << y;
            } else if (p == Black) {
                ASSERT_LT(r, 112.0) << x << "," << y;
            }
        }
    }
    // The loop above would also accept a picture that lacks one of the colours, so known places
    // are sampled as well.
    EXPECT_EQ(at(100, 100), Yellow);
    EXPECT_EQ(at(60, 160), Red);
    EXPECT_EQ(at(5, 5), Green);
    EXPECT_EQ(at(235, 230), Green);
}

struct P {
    double x, y;
};

P pointAt(int p) {
    return {static_cast<double>(board[p].x), static_cast<double>(board[p].y)};
}

// The point a fraction t along a link's line: straight along a diameter, on the circle about the
// centre for ring links, else on the circle through the spoke middle and its two outer neighbours.
P along(int a, int b, double t, int& kind) {
    P c = pointAt(4), pa = pointAt(a), pb = pointAt(b);
    // Twice the signed area of the triangle u, v, w; it is near zero when the three lie on one
    // line. A link that starts at the centre itself gives exactly zero and counts as straight.
    auto cross = [](P u, P v, P w) { return (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x); };
    if (std::abs(cross(c, pa, pb)) < 1.0) {
        kind = 0;
        return {pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t};
    }
    double ra = std::hypot(pa.x - c.x, pa.y - c.y), rb = std::hypot(pb.x - c.x, pb.y - c.y);
    P centre = c;
    // Both ends equally far from the centre, within 2 pixels, make a ring link; a radius of 60
    // separates the inner ring from the outer one.
    if (std::abs(ra - rb) < 2.0) {
        kind = ra < 60 ? 1 : 2;
    } else {
        kind = 3;
        // On an arc the end nearer to the centre is the spoke middle.
        int middle = ra < rb ? a : b;
        int outer = middle == a ? b : a;
        int other = -1;
        for (int n : board[middle].links) {
            // Searches the middle's links for the arc's far end: negative entries are empty, and
            // neighbours in line with the centre belong to the spoke.
            if (n >= 0 && n != outer && std::abs(cross(c, pointAt(middle), pointAt(n))) >= 1.0) {
                other = n;
            }
        }
        P m = pointAt(middle), o = pointAt(outer), q = pointAt(other);
        // The centre of the circle through three points. For (1,0), (0,1) and (-1,0), d is 4 and
        // both sums are 0, which gives (0,0); d would be zero only for three points in line.
        double d = 2 * (m.x * (o.y - q.y) + o.x * (q.y - m.y) + q.x * (m.y - o.y));
        double m2 = m.x * m.x + m.y * m.y, o2 = o.x * o.x + o.y * o.y, q2 = q.x * q.x + q.y * q.y;
        centre = {(m2 * (o.y - q.y) + o2 * (q.y - m.y) + q2 * (m.y - o.y)) / d,
                  (m2 * (q.x - o.x) + o2 * (m.x - q.x) + q2 * (o.x - m.x)) / d};
    }
    double a0 = std::atan2(pa.y - centre.y, pa.x - centre.x);
    double a1 = std::atan2(pb.y - centre.y, pb.x - centre.x);
    // Brings the difference into the range from -pi to pi: a turn of 350 degrees becomes one of
    // -10.
    double turn = std::remainder(a1 - a0, 2 * M_PI); // the shorter way
    // The ends need not be equally far from the centre to the last fraction, so the mean of both
    // distances is used.
    double radius =
        (std::hypot(pa.x - centre.x, pa.y - centre.y) + std::hypot(pb.x - centre.x, pb.y - centre.y)) / 2;
    double angle = a0 + turn * t;
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

TEST_F(Picture, BlackLinesRunAlongEveryLink) {
    int kinds[4] = {};
    int links = 0;
    for (int a = 0; a < PointCount; ++a) {
        for (int b : board[a].links) {
            // A link is listed at both of its ends and counted from the lower one; this also skips
            // the negative empty entries.
            if (b <= a) {
                continue;
            }
            ++links;
            int kind = 0;
            // Three places between the ends, away from the white dots that cover the line there.
            for (double t : {0.25, 0.5, 0.75}) {
                P p = along(a, b, t, kind);
                EXPECT_EQ(at(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))), Black)
                    << "link " << a << "-" << b << " at " << t;
            }
            // The kind depends on the two ends and not on t, so the value from the last sample
            // serves for the link. The four counts add up to the 36 links.
            ++kinds[kind];
        }
    }
    EXPECT_EQ(links, 36);
    EXPECT_EQ(kinds[0], 12); // the two diameters
    EXPECT_EQ(kinds[1], 4);  // the inner ring
    EXPECT_EQ(kinds[2], 12); // the outer ring
    EXPECT_EQ(kinds[3], 8);  // the four arcs, two links each
}

} // namespace
