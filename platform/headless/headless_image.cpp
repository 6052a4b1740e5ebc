// PNG (stored, uncompressed deflate blocks) and BMP files of a frame, with no library.
#include "platform/headless/headless_presenter.h"

#include <algorithm>
#include <array>

namespace platform::headless {

namespace {

// PNG lengths, CRCs and the closing Adler-32 are big-endian: 0x01020304 goes out as 01 02 03 04.
void put32be(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

void put16le(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32le(std::vector<unsigned char>& out, std::uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// The register is inverted on the way in and out, so the result for one piece of data can be
// passed as crc to go on with the next. Empty data gives crc back unchanged.
std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                // The reflected form of the polynomial, as bits are taken lowest first; the table
                // and the right shifts below depend on that order.
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Both sums are reduced at every byte, so they stay below 65536 and do not overlap when packed.
// The single byte 1 gives a = 2, b = 2, hence 0x00020002.
std::uint32_t adler32(const std::vector<unsigned char>& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// The length counts the data alone, while the CRC covers the type and the data. type must point to
// at least four characters.
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // An index, not a pointer: the inserts below may move the buffer.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(&out[start], out.size() - start));
}

} // namespace

std::vector<unsigned char> encodePng(const std::uint32_t* pixels, int width, int height) {
    std::vector<unsigned char> raw; // each row: filter type 0, then RGB
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    // The zlib header: deflate with a 32 KB window. Read as one big-endian number it must be
    // divisible by 31, and 0x7801 is 31 * 991.
    std::vector<unsigned char> zlib{0x78, 0x01};
    // A stored block keeps its length in 16 bits, so longer data is split. A 240 x 320 image has
    // 320 * 721 = 230720 raw bytes: three full blocks and one of 34115.
    constexpr std::size_t BlockLimit = 65535;
    std::size_t offset = 0;
    // The body runs once even for empty data, because the stream needs a final block.
    do {
        const std::size_t length = std::min(BlockLimit, raw.size() - offset);
        const bool last = offset + length == raw.size();
        zlib.push_back(last ? 1 : 0);
        put16le(zlib, static_cast<std::uint32_t>(length));
        // The format wants the length repeated with its bits inverted, as a check.
        put16le(zlib, static_cast<std::uint32_t>(~length & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                    raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Taken over the raw rows, without the block headers.
    put32be(zlib, adler32(raw));

    std::vector<unsigned char> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32be(header, static_cast<std::uint32_t>(width));
    put32be(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter choice, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

std::vector<unsigned char> encodeBmp(const std::uint32_t* pixels, int width, int height) {
    // BMP rows are padded to a multiple of four bytes: width 241 gives 723, rounded to 724, and
    // width 240 needs no padding.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<unsigned char> out{'B', 'M'};
    // The pixels follow 14 bytes of file header and 40 of info header, hence 54.
    put32le(out, 54 + imageBytes);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, static_cast<std::uint32_t>(width));
    put32le(out, static_cast<std::uint32_t>(height)); // bottom-up
    put16le(out, 1);
    put16le(out, 24);
    put32le(out, 0);
    put32le(out, imageBytes);
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, 0);
    put32le(out, 0);
    // The positive height in the header promises the bottom row first, and the pixels go out as
    // blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            out.push_back(static_cast<unsigned char>(p));
            out.push_back(static_cast<unsigned char>(p >> 8));
            out.push_back(static_cast<unsigned char>(p >> 16));
        }
        out.insert(out.end(), rowBytes - static_cast<std::uint32_t>(width) * 3, 0);
    }
    return out;
}

} // namespace platform::headless
