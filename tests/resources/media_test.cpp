// The sounds, the menu-bar images and the program's icon.
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/system/resource.h"
#include "resources/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Wave {
    std::uint32_t rate = 0;
    int channels = 0, bits = 0, format = 0;
    std::vector<std::int16_t> samples;
};

// Copied rather than cast, so p need not be aligned; the low byte comes first, as in the file on a
// little-endian machine.
std::uint32_t u32(const BYTE* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t u16(const BYTE* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads a RIFF WAVE resource, checking every size against the data.
bool readWave(const char16_t* name, Wave& wave) {
    HINSTANCE module = platform::moduleInstance();
    HRSRC found = FindResourceW(module, name, u"WAVE");
    if (found == nullptr) {
        ADD_FAILURE() << "no resource";
        return false;
    }
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    DWORD size = SizeofResource(module, found);
    EXPECT_GE(size, 44u);
    EXPECT_EQ(std::memcmp(data, "RIFF", 4), 0);
    // The size in the RIFF header leaves out the tag and the size field itself, eight bytes
    // together.
    EXPECT_EQ(u32(data + 4), size - 8);
    EXPECT_EQ(std::memcmp(data + 8, "WAVE", 4), 0);
    EXPECT_EQ(std::memcmp(data + 12, "fmt ", 4), 0);
    // With a format block of 16 bytes the data block begins at 36 and the samples at 44; the fixed
    // offsets below depend on it.
    EXPECT_EQ(u32(data + 16), 16u);
    wave.format = u16(data + 20);
    wave.channels = u16(data + 22);
    wave.rate = u32(data + 24);
    // Two bytes per sample frame, which is right only for one channel of 16 bits. At a rate of
    // 22050 this gives 44100.
    EXPECT_EQ(u32(data + 28), wave.rate * 2); // bytes per second
    EXPECT_EQ(u16(data + 32), 2);             // block
    wave.bits = u16(data + 34);
    EXPECT_EQ(std::memcmp(data + 36, "data", 4), 0);
    std::uint32_t bytes = u32(data + 40);
    // Stops here on a mismatch, because the copy below trusts this count and could otherwise read
    // past the end of the resource.
    if (bytes != size - 44) {
        ADD_FAILURE() << "data size " << bytes << " in " << size;
        return false;
    }
    wave.samples.resize(bytes / 2);
    std::memcpy(wave.samples.data(), data + 44, bytes);
    return true;
}

TEST(Sounds, AreShortMonoPcmWavesThatStartAndEndQuietly) {
    struct Case {
        const char16_t* name;
        double seconds;
    };
    for (Case c : {Case{u"IDR_REMOVED", 0.25}, Case{u"idr_gameover", 1.0}}) {
        Wave w;
        ASSERT_TRUE(readWave(c.name, w));
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 22050u);
        EXPECT_EQ(w.bits, 16);
        double seconds = static_cast<double>(w.samples.size()) / w.rate;
        // The tolerance is a tenth of the length plus 0.02 seconds: 0.045 for the short sound,
        // 0.12 for the long one.
        EXPECT_NEAR(seconds, c.seconds, 0.1 * c.seconds + 0.02);
        int peak = 0;
        for (std::int16_t s : w.samples) {
            // As an int, -32768 has the magnitude 32768, so the most negative sample counts as
            // clipped too.
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        EXPECT_GT(peak, 8000);                                        // audible
        EXPECT_LT(peak, 32767);                                       // not clipped
        EXPECT_LT(std::abs(static_cast<int>(w.samples.back())), 200); // no click at the end
    }
}

std::uint32_t pixelAt(const std::uint32_t* p, int w, int x, int y) {
    return p[static_cast<std::size_t>(y) * w + x];
}

TEST(MenuBarImages, FourBlackSymbolsOnALightGround) {
    HBITMAP bitmap = LoadBitmapW(platform::moduleInstance(), MAKEINTRESOURCEW(MenuBarImages));
    ASSERT_NE(bitmap, nullptr);
    int w = 0, h = 0;
    const std::uint32_t* p = platform::bitmapPixels(bitmap, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 16);
    // The strip holds four images of 16 by 16 side by side, so image i begins at column 16 * i.
    for (int image = 0; image < 4; ++image) {
        int dark = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                dark += pixelAt(p, w, image * 16 + x, y) == 0;
            }
        }
        // Only pure black is counted. Of 256 pixels, 16 to 127 may be black, so a symbol can be
        // neither missing nor a mostly filled square.
        EXPECT_GT(dark, 15) << image;
        EXPECT_LT(dark, 128) << image;
        std::uint32_t corner = pixelAt(p, w, image * 16, 0);
        EXPECT_GE(corner & 0xFF, 0xC0u) << image; // light
    }
    // The arrows point the ways the menu bar says: right has its head at the right, left mirrored.
    EXPECT_EQ(pixelAt(p, w, 12, 8), 0u);
    EXPECT_NE(pixelAt(p, w, 3, 4), 0u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The second image starts at column 16 and runs backwards: column 12 of the first is
            // compared with 16 + 15 - 12 = 19.
            EXPECT_EQ(pixelAt(p, w, x, y), pixelAt(p, w, 16 + 15 - x, y)) << x << "," << y;
        }
    }
    // The T: a bar across the top, a stem down the middle.
    EXPECT_EQ(pixelAt(p, w, 48 + 4, 3), 0u);
    EXPECT_EQ(pixelAt(p, w, 48 + 8, 11), 0u);
    // Beside the stem the ground must show, or a filled block would pass as well.
    EXPECT_NE(pixelAt(p, w, 48 + 4, 11), 0u);
    DeleteObject(bitmap);
}

TEST(ProgramIcon, DrawsAtDialogSizeWithATransparentSurround) {
    HICON icon = LoadIconW(platform::moduleInstance(), MAKEINTRESOURCEW(ProgramIcon));
    ASSERT_NE(icon, nullptr);
    // The same icon is drawn at three sizes, so the scaled drawing has to keep its transparent
    // corner too.
    for (int size : {32, 20, 16}) {
        platform::Surface s;
        // The surface is larger than the icon and blue throughout, so untouched pixels can be told
        // from drawn ones.
        s.resize(40, 40, 0x000000FF);
        HDC dc = platform::createSurfaceDC(&s, {0, 0}, nullptr, 0);
        ASSERT_TRUE(DrawIconEx(dc, 4, 4, icon, size, size, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(s.pixels[4 * 40 + 4], 0x000000FFu) << size; // a corner shows through
        EXPECT_NE(s.pixels[(4 + size / 2) * 40 + 4 + size / 2], 0x000000FFu) << size; // the middle is drawn
        // At size 32 the icon covers rows 4 to 35, and row 36 is the first that must stay blue; at
        // size 16 that is row 20.
        EXPECT_EQ(s.pixels[(4 + size) * 40 + 4 + size / 2], 0x000000FFu) << size;     // nothing beyond
        // Released on each pass while the surface it draws on still exists.
        platform::releaseSurfaceDC(dc);
    }
    EXPECT_TRUE(DestroyIcon(icon));
}

} // namespace
