/*
 * Builds BMP images byte by byte in memory, decodes them through platform::createBitmapFromBmp,
 * LoadBitmapW or LoadIconW, and compares the resulting pixels with known colours. The small
 * writers emit little-endian fields, bmpFile joins them into a file, and eightBit supplies the
 * valid image that the failure tests then cut short or patch at fixed byte offsets. The resource
 * tests rely on namespace-scope data initialised in declaration order: first the image vectors,
 * then the table pointing into them, then the registrar.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/system/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Low byte first, as BMP fields are stored: 0x0118 becomes 0x18, 0x01. Bits above the sixteenth
// are dropped.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Overwrites four bytes in place where the put functions append, so at + 3 must already lie inside
// the vector; the index is not checked.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
}

// A BMP file: `rows` are given top row first, each already packed and padded.
Bytes bmpFile(int width, int height, int bpp, const std::vector<std::uint32_t>& palette, const Bytes& rows,
              std::uint32_t compression = 0) {
    Bytes b{'B', 'M'};
    // File header, info header, then four bytes for each palette entry. Five entries give 14 + 40
    // + 20 = 74, and eight bytes of rows make a file of 82.
    std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    put32(b, offset + static_cast<std::uint32_t>(rows.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored top-down; the cast keeps its two's complement form, so
    // -2 is written as 0xFFFFFFFE.
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<unsigned>(bpp));
    put32(b, compression);
    put32(b, static_cast<std::uint32_t>(rows.size()));
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(palette.size()));
    put32(b, 0);
    for (std::uint32_t rgb : palette) {
        put32(b, rgb); // 0x00RRGGBB is stored blue, green, red, zero
    }
    // The rows go in unchanged, so the caller must order them to suit the sign of the height:
    // bottom row first when it is positive.
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// 3 x 2, 8 bits: row 0 (top) red green blue, row 1 white black red; stored bottom-up.
Bytes eightBit(bool topDown = false) {
    std::vector<std::uint32_t> palette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000};
    // One palette index per pixel, then one byte of padding, because BMP rows are a multiple of
    // four bytes long.
    Bytes top{0, 1, 2, 0};
    Bytes bottom{3, 4, 0, 0};
    Bytes rows = topDown ? top : bottom;
    Bytes second = topDown ? bottom : top;
    rows.insert(rows.end(), second.begin(), second.end());
    return bmpFile(3, topDown ? -2 : 2, 8, palette, rows);
}

// Copies the pixels, so the result outlives DeleteObject. A null pointer gives an empty vector,
// which makes a comparison fail instead of reading through null.
std::vector<std::uint32_t> pixelsOf(HBITMAP bitmap) {
    int w = 0, h = 0;
    const std::uint32_t* p = platform::bitmapPixels(bitmap, &w, &h);
    return p ? std::vector<std::uint32_t>(p, p + w * h) : std::vector<std::uint32_t>{};
}

// Top row first as 0x00RRGGBB, whatever the depth or row order of the source image.
const std::vector<std::uint32_t> expected = {0x00FF0000, 0x0000FF00, 0x000000FF,
                                             0x00FFFFFF, 0x00000000, 0x00FF0000};

TEST(BmpData, EightBitPaletteImagesBottomUpAndTopDown) {
    for (bool topDown : {false, true}) {
        Bytes data = eightBit(topDown);
        HBITMAP bitmap = platform::createBitmapFromBmp(data.data(), data.size());
        ASSERT_NE(bitmap, nullptr) << topDown;
        EXPECT_EQ(pixelsOf(bitmap), expected) << topDown;
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 3);
        EXPECT_EQ(info.bmHeight, 2);
        // The bitmap reports the depth of its source, although bitmapPixels hands out 32-bit
        // pixels.
        EXPECT_EQ(info.bmBitsPixel, 8);
        DeleteObject(bitmap);
    }
    // Without the file header, as resources of the platform keep it.
    Bytes data = eightBit();
    // Without the first 14 bytes there is no stored pixel offset, so the position must follow from
    // the header and palette sizes: 40 + 5 * 4 = 60.
    Bytes dib(data.begin() + 14, data.end());
    HBITMAP bitmap = platform::createBitmapFromBmp(dib.data(), dib.size());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pixelsOf(bitmap), expected);
    DeleteObject(bitmap);
}

TEST(BmpData, TrueColourAndFewerBitsImages) {
    // 24 bits, rows padded to 4 bytes: 3 pixels = 9 bytes + 3.
    Bytes rows24 = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0, 0, 0,
                    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0};
    // The positive height makes the first stored row the bottom one: white, black, red. Each pixel
    // is blue, green, red, so 0x00, 0x00, 0xFF is red.
    Bytes data24 = bmpFile(3, 2, 24, {}, rows24);
    Bytes rows32;
    for (std::uint32_t p : {0x00FFFFFFu, 0x00000000u, 0x00FF0000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}) {
        put32(rows32, p);
    }
    Bytes data32 = bmpFile(3, 2, 32, {}, rows32);
    // Two pixels share a byte, the left one in the high half: 0x01, 0x20 reads as entries 0, 1, 2
    // and an unused half. Two more bytes pad the row to four.
    Bytes data4 = bmpFile(3, -2, 4, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000},
                          {0x01, 0x20, 0, 0, 0x34, 0x00, 0, 0});
    // The leftmost pixel is the top bit, so 0b10000000 is entry 1 followed by entries 0 and 0:
    // white, red, red.
    Bytes data1 = bmpFile(3, -2, 1, {0x00FF0000, 0x00FFFFFF}, {0b00000000, 0, 0, 0, 0b10000000, 0, 0, 0});
    for (const Bytes* data : {&data24, &data32, &data4}) {
        HBITMAP bitmap = platform::createBitmapFromBmp(data->data(), data->size());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(pixelsOf(bitmap), expected);
        DeleteObject(bitmap);
    }
    HBITMAP mono = platform::createBitmapFromBmp(data1.data(), data1.size());
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(pixelsOf(mono), (std::vector<std::uint32_t>{0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FFFFFF,
                                                          0x00FF0000, 0x00FF0000}));
    DeleteObject(mono);
}

TEST(BmpData, TruncatedDataIsRejectedAtEveryLength) {
    Bytes data = eightBit();
    // Runs over lengths 0 to 81; the full 82 bytes are valid and left out. At 81 only a padding
    // byte is gone, and even that must be refused.
    for (std::size_t n = 0; n < data.size(); ++n) {
        // a copy of exactly n bytes, so that a read past them is caught by the sanitizer
        Bytes prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(platform::createBitmapFromBmp(prefix.data(), prefix.size()), nullptr) << n;
    }
    EXPECT_EQ(platform::createBitmapFromBmp(nullptr, 100), nullptr);
}

TEST(BmpData, MalformedHeadersAreRejected) {
    // `at` counts from the start of the file. `sixteen` marks two-byte fields: a four-byte write
    // of the planes at 26 would also zero the bit depth at 28, and the case would no longer test
    // one fault alone.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool sixteen;
    };
    // As signed values, 0xFFFFFFFD is a width of -3 and 0x80000001 a top-down height of 2147483647
    // rows. The offset 4000 lies past the 82 bytes of the file, 20 lies before the palette's end
    // at 74, and 257 is one more than eight bits can index.
    const Case cases[] = {
        {"zero width", 18, 0, false},
        {"negative width", 18, 0xFFFFFFFD, false},
        {"zero height", 22, 0, false},
        {"huge width", 18, 0x7FFFFFFF, false},
        {"huge height", 22, 0x80000001, false},
        {"two planes", 26, 2, true},
        {"16 bits", 28, 16, true},
        {"run-length compressed", 30, 1, false},
        {"header size too small", 14, 12, false},
        {"header size beyond the data", 14, 4000, false},
        {"pixels beyond the data", 10, 4000, false},
        {"pixels inside the palette", 10, 20, false},
        {"palette larger than 8 bits allow", 46, 257, false},
    };
    for (const Case& c : cases) {
        // A fresh valid image for each case, so that the patched field is the only reason to
        // refuse it.
        Bytes data = eightBit();
        if (c.sixteen) {
            data[c.at] = static_cast<BYTE>(c.value);
            data[c.at + 1] = static_cast<BYTE>(c.value >> 8);
        } else {
            set32(data, c.at, c.value);
        }
        EXPECT_EQ(platform::createBitmapFromBmp(data.data(), data.size()), nullptr) << c.what;
    }
    // A pixel naming a palette entry that is not there.
    Bytes data = eightBit();
    // This is the third pixel of the top row, stored last; index 9 is past the five palette
    // entries.
    data[data.size() - 2] = 9; // the last byte is row padding
    EXPECT_EQ(platform::createBitmapFromBmp(data.data(), data.size()), nullptr);
}

// Resources of this test program: a good bitmap, a damaged one, and an icon with magenta holes.
Bytes goodBitmap = eightBit();
// Keeps 79 of the 82 bytes: the last stored row loses two pixels and its padding, while the
// headers still promise them.
Bytes badBitmap = [] {
    Bytes b = eightBit();
    b.resize(b.size() - 3);
    return b;
}();
Bytes iconData = [] {
    // 2 x 2, 24 bits, top-down: magenta, black / red, magenta
    Bytes rows = {0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0, 0};
    return bmpFile(2, -2, 24, {}, rows);
}();
// The entries hold raw pointers into the vectors, so the vectors must be defined above this table
// and not resized afterwards. The damaged bytes appear under both types to exercise both loaders.
const platform::ResourceEntry testEntries[] = {
    {RT_BITMAP, MAKEINTRESOURCEW(9001), goodBitmap.data(), static_cast<DWORD>(goodBitmap.size())},
    {RT_BITMAP, MAKEINTRESOURCEW(9002), badBitmap.data(), static_cast<DWORD>(badBitmap.size())},
    {RT_ICON, MAKEINTRESOURCEW(9003), iconData.data(), static_cast<DWORD>(iconData.size())},
    {RT_ICON, MAKEINTRESOURCEW(9004), badBitmap.data(), static_cast<DWORD>(badBitmap.size())},
};
// Being at namespace scope, it is constructed during static initialisation, so the tests below
// need no registration step.
platform::ResourceRegistrar registrar(testEntries, std::size(testEntries));

TEST(LoadBitmap, FromTheModuleResources) {
    HINSTANCE module = platform::moduleInstance();
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(9001));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pixelsOf(bitmap), expected);
    EXPECT_TRUE(DeleteObject(bitmap));
    // Three ways to fail with null: an entry whose bytes do not decode, an identifier that is not
    // in the table, and no module given for one that is.
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(9002)), nullptr);
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(9999)), nullptr);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(9001)), nullptr);
}

TEST(LoadIcon, MagentaIsTransparentWhenDrawn) {
    HINSTANCE module = platform::moduleInstance();
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(9004)), nullptr);
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(9003));
    ASSERT_NE(icon, nullptr);
    platform::Surface s;
    // The fill matches no colour of the icon, so a pixel that still has it was left untouched.
    s.resize(4, 4, 0x00123456);
    HDC dc = platform::createSurfaceDC(&s, {0, 0}, nullptr, 0);
    ASSERT_TRUE(DrawIcon(dc, 1, 1, icon));
    // Indices are y * 4 + x. Drawn at (1, 1), the icon covers (1, 1) to (2, 2), with its magenta
    // on the diagonal.
    EXPECT_EQ(s.pixels[1 * 4 + 1], 0x00123456u);
    EXPECT_EQ(s.pixels[1 * 4 + 2], 0x00000000u);
    EXPECT_EQ(s.pixels[2 * 4 + 1], 0x00FF0000u);
    EXPECT_EQ(s.pixels[2 * 4 + 2], 0x00123456u);
    // Doubled: each pixel becomes a 2 x 2 block.
    s.resize(4, 4, 0x00123456);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
    // Pixel 3 is (3, 0), which halves to icon pixel (1, 0), black; 3 * 4 + 1 is (1, 3), from icon
    // pixel (0, 1), red.
    EXPECT_EQ(s.pixels[0], 0x00123456u);
    EXPECT_EQ(s.pixels[3], 0x00000000u);
    EXPECT_EQ(s.pixels[3 * 4 + 1], 0x00FF0000u);
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle is dead after the first call: destroying it again and drawing with it both report
    // failure.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIcon(dc, 0, 0, icon));
    platform::releaseSurfaceDC(dc);
    // The platform's own icons for message boxes.
    HICON question = LoadIconW(nullptr, IDI_QUESTION);
    EXPECT_NE(question, nullptr);
    EXPECT_TRUE(DestroyIcon(question));
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
}

} // namespace
