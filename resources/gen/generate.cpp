// Makes the program's pictures and sounds and writes them as a C++ source of byte arrays that
// registers them as resources. The board picture is drawn from the board table itself, so that
// the lines and dots always lie where the game's points are.
//
//   quintarole_resgen OUTPUT.cpp [PREVIEW_DIR [ICON_DIR]]
//
// With PREVIEW_DIR the pictures and sounds are also written there as .bmp and .wav files; with
// ICON_DIR the program icon is drawn there as PNG files: NxN.png at the desktop's sizes, clear
// around the disc with a smoothly blended rim, and the web page's icons.
#include "game/board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(Bytes& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// A BMP file, bottom-up and uncompressed: 8 bits with a 256-entry palette when `palette` is
// given (every pixel must be one of its colours), else 24 bits.
Bytes bmp(Image& image, const std::vector<Rgb>* palette) {
    bool indexed = palette != nullptr;
    int bpp = indexed ? 8 : 24;
    std::uint32_t stride = ((static_cast<std::uint32_t>(image.width) * bpp + 31) / 32) * 4;
    std::uint32_t tableSize = indexed ? 256 * 4 : 0;
    std::uint32_t offset = 14 + 40 + tableSize;
    std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + dataSize);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(image.width));
    put32(out, static_cast<std::uint32_t>(image.height));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bpp));
    put32(out, 0);
    put32(out, dataSize);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, indexed ? 256 : 0);
    put32(out, indexed ? static_cast<std::uint32_t>(palette->size()) : 0);
    if (indexed) {
        for (std::size_t i = 0; i < 256; ++i) {
            Rgb c = i < palette->size() ? (*palette)[i] : Rgb{0, 0, 0};
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(0);
        }
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            Rgb c = image.at(x, y);
            if (indexed) {
                auto it = std::find(palette->begin(), palette->end(), c);
                if (it == palette->end()) {
                    std::fprintf(stderr, "quintarole_resgen: a colour outside the palette at (%d,%d)\n", x,
                                 y);
                    std::exit(1);
                }
                out.push_back(static_cast<std::uint8_t>(it - palette->begin()));
            } else {
                out.push_back(c.b);
                out.push_back(c.g);
                out.push_back(c.r);
            }
        }
        out.resize(start + stride, 0);
    }
    return out;
}

// ---- Geometry -----------------------------------------------------------------------------------

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator*(Vec a, double k) {
    return {a.x * k, a.y * k};
}
double cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
double length(Vec a) {
    return std::sqrt(dot(a, a));
}

// A link as drawn: a straight segment, or the shorter arc of a circle from `a` to `b`.
struct Curve {
    Vec a, b;
    bool arc = false;
    Vec centre{0, 0};
    double radius = 0;

    double distance(Vec p) const {
        if (!arc) {
            Vec d = b - a;
            double t = std::clamp(dot(p - a, d) / dot(d, d), 0.0, 1.0);
            return length(p - (a + d * t));
        }
        Vec u = a - centre;
        Vec v = b - centre;
        Vec w = p - centre;
        double turn = cross(u, v);
        if (cross(u, w) * turn >= 0 && cross(w, v) * turn >= 0 && dot(w, u + v) > 0) {
            return std::abs(length(w) - radius);
        }
        return std::min(length(p - a), length(p - b));
    }

    Vec middle() const {
        if (!arc) {
            return (a + b) * 0.5;
        }
        Vec m = (a - centre) + (b - centre);
        return centre + m * (radius / length(m));
    }
};

Vec pointAt(int p) {
    return {static_cast<double>(board[p].x), static_cast<double>(board[p].y)};
}

Vec circumcentre(Vec a, Vec b, Vec c) {
    double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    double a2 = dot(a, a), b2 = dot(b, b), c2 = dot(c, c);
    return {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
            (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

constexpr int CentrePoint = 4;

bool radial(int a, int b) {
    Vec c = pointAt(CentrePoint);
    return std::abs(cross(pointAt(a) - c, pointAt(b) - c)) < 1.0;
}

double radiusOf(int p) {
    return length(pointAt(p) - pointAt(CentrePoint));
}

// Every link of the board table, each once, with its shape: along a diameter, along a ring about
// the centre, or along the arc through a spoke's middle and the two outer points beside it.
std::vector<Curve> linkCurves() {
    std::vector<Curve> curves;
    Vec c = pointAt(CentrePoint);
    for (int p = 0; p < PointCount; ++p) {
        for (int q : board[p].links) {
            if (q <= p) {
                continue;
            }
            Curve curve{pointAt(p), pointAt(q)};
            if (radial(p, q)) {
                curves.push_back(curve);
                continue;
            }
            double rp = radiusOf(p);
            double rq = radiusOf(q);
            curve.arc = true;
            if (std::abs(rp - rq) < 2.0) {
                curve.centre = c;
                curve.radius = std::round((rp + rq) / 2);
            } else {
                int middle = rp < rq ? p : q;
                int outer = middle == p ? q : p;
                int other = -1;
                for (int n : board[middle].links) {
                    if (n >= 0 && n != outer && !radial(middle, n)) {
                        other = n;
                    }
                }
                if (other < 0) {
                    std::fprintf(stderr, "quintarole_resgen: link %d-%d has no arc partner\n", p, q);
                    std::exit(1);
                }
                curve.centre = circumcentre(pointAt(middle), pointAt(outer), pointAt(other));
                curve.radius = length(pointAt(middle) - curve.centre);
            }
            curves.push_back(curve);
        }
    }
    return curves;
}

// ---- Pictures -----------------------------------------------------------------------------------

constexpr Rgb Ink{0, 0, 0};
constexpr Rgb Paper{255, 255, 255};
constexpr Rgb Green{0, 255, 0};
constexpr Rgb Yellow{255, 255, 0};
constexpr Rgb Red{255, 0, 0};
constexpr Rgb Magenta{255, 0, 255};
constexpr Rgb MenuFace{192, 192, 192};

// Pixel (x,y) covers the square from (x,y) to (x+1,y+1); its centre decides its colour.
Vec centreOf(int x, int y) {
    return {x + 0.5, y + 0.5};
}

Image boardPicture() {
    constexpr int W = 240, H = 288;
    constexpr double DiscRadius = 110, HalfLine = 1.0, DotRadius = 3.5;
    Image image(W, H, Green);
    Vec c = pointAt(CentrePoint);
    std::vector<Curve> curves = linkCurves();
    for (int y = 0; y < 234; ++y) {
        for (int x = 0; x < W; ++x) {
            Vec p = centreOf(x, y);
            if (length(p - c) <= DiscRadius) {
                image.at(x, y) = p.y < c.y ? Yellow : Red;
            }
            for (const Curve& curve : curves) {
                if (curve.distance(p) <= HalfLine) {
                    image.at(x, y) = Ink;
                    break;
                }
            }
            for (int q = 0; q < PointCount; ++q) {
                if (length(p - pointAt(q)) <= DotRadius) {
                    image.at(x, y) = Paper;
                }
            }
        }
    }
    return image;
}

// Draws shapes with 4 x 4 samples per pixel, mixing the ink into the background.
void paint(Image& image, int left, int top, int size, Rgb ink,
           const std::function<bool(double, double)>& inside, bool hardEdge = false) {
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int s = 0; s < 16; ++s) {
                double u = x + (s % 4 + 0.5) / 4.0;
                double v = y + (s / 4 + 0.5) / 4.0;
                hits += inside(u, v) ? 1 : 0;
            }
            if (hits == 0) {
                continue;
            }
            Rgb& d = image.at(left + x, top + y);
            if (hardEdge) {
                if (hits >= 8) {
                    d = ink;
                }
                continue;
            }
            auto mix = [hits](std::uint8_t bg, std::uint8_t fg) {
                return static_cast<std::uint8_t>((fg * hits + bg * (16 - hits) + 8) / 16);
            };
            d = {mix(d.r, ink.r), mix(d.g, ink.g), mix(d.b, ink.b)};
        }
    }
}

bool inPolygon(double x, double y, const std::vector<Vec>& poly) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
            in = !in;
        }
    }
    return in;
}

Image menuButtons() {
    Image image(64, 16, MenuFace);
    std::vector<Vec> right = {{2, 6.5}, {8.5, 6.5}, {8.5, 2.5}, {14, 8}, {8.5, 13.5}, {8.5, 9.5}, {2, 9.5}};
    paint(image, 0, 0, 16, Ink, [&](double x, double y) { return inPolygon(x, y, right); });
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            image.at(16 + x, y) = image.at(15 - x, y); // the left arrow: the right one mirrored
        }
    }
    paint(image, 32, 0, 16, Ink, [](double x, double y) {
        Curve a{{3.5, 3.5}, {12.5, 12.5}};
        Curve b{{12.5, 3.5}, {3.5, 12.5}};
        return a.distance({x, y}) <= 1.25 || b.distance({x, y}) <= 1.25;
    });
    paint(image, 48, 0, 16, Ink, [](double x, double y) {
        return (y >= 2.5 && y <= 5 && x >= 3 && x <= 13) || (x >= 6.75 && x <= 9.25 && y >= 2.5 && y <= 13.5);
    });
    return image;
}

// The game in small: the two-coloured disc with its ring and cross, a white and a black stone;
// the small size leaves out the cross. The disc is `disc` pixels across, centred in the picture,
// on `background`.
Image iconPicture(int n, int disc, Rgb background) {
    Image image(n, n, background);
    double s = disc / 32.0;
    double r = disc / 2.0 - 0.5;
    Vec c{n / 2.0, n / 2.0};
    auto in = [&](double x, double y, Vec at, double radius) { return length(Vec{x, y} - at) <= radius; };
    double rim = std::max(1.0, 1.5 * s);
    // On the key colour the edge is hard, since a pixel is either clear or not.
    paint(
        image, 0, 0, n, Ink, [&](double x, double y) { return in(x, y, c, r); }, background == Magenta);
    paint(image, 0, 0, n, Yellow, [&](double x, double y) { return in(x, y, c, r - rim) && y < c.y; });
    paint(image, 0, 0, n, Red, [&](double x, double y) { return in(x, y, c, r - rim) && y >= c.y; });
    if (disc >= 24) {
        paint(image, 0, 0, n, Ink, [&](double x, double y) {
            return in(x, y, c, r) && (std::abs(x - c.x) <= 0.75 * s || std::abs(y - c.y) <= 0.75 * s);
        });
    }
    Vec white{c.x + 6.5 * s, c.y - 6.5 * s};
    Vec black{c.x - 6.5 * s, c.y + 6.5 * s};
    double stone = 5.0 * s;
    paint(image, 0, 0, n, Ink, [&](double x, double y) { return in(x, y, white, stone); });
    paint(image, 0, 0, n, Paper,
          [&](double x, double y) { return in(x, y, white, stone - std::max(1.0, s)); });
    paint(image, 0, 0, n, Ink, [&](double x, double y) { return in(x, y, black, stone); });
    return image;
}

Image iconPicture(int n) {
    return iconPicture(n, n, Magenta);
}

// ---- Sounds// ---- Sounds
// -------------------------------------------------------------------------------------

constexpr int Rate = 22050;

Bytes wave(const std::vector<double>& samples) {
    Bytes out;
    std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    putTag(out, "RIFF");
    put32(out, 36 + dataSize);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, Rate);
    put32(out, Rate * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataSize);
    for (double s : samples) {
        auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0));
        put16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

// A plucked string: a burst of noise circulating in a delay line that softens it each pass.
std::vector<double> pluck() {
    const double frequency = 659.25; // E5
    const int count = Rate / 4;
    auto period = static_cast<std::size_t>(std::lround(Rate / frequency));
    std::vector<double> line(period);
    std::uint32_t seed = 12345;
    for (double& v : line) {
        seed = seed * 214013 + 2531011;
        v = ((seed >> 16) & 0x7FFF) / 16383.5 - 1.0;
    }
    std::vector<double> out(count);
    std::size_t at = 0;
    double previous = 0;
    for (int i = 0; i < count; ++i) {
        double v = line[at];
        std::size_t next = (at + 1) % period;
        line[at] = 0.996 * 0.5 * (v + line[next]);
        at = next;
        // A one-pole low-pass takes the edge off the attack.
        previous += 0.45 * (v - previous);
        double fadeOut = std::min(1.0, (count - i) / (0.03 * Rate));
        out[i] = 0.55 * previous * fadeOut;
    }
    return out;
}

// A soft bell-like note: a few harmonics under an exponential decay.
void addNote(std::vector<double>& out, double frequency, double start, double duration, double gain) {
    auto from = static_cast<std::size_t>(start * Rate);
    auto count = static_cast<std::size_t>(duration * Rate);
    for (std::size_t i = 0; i < count && from + i < out.size(); ++i) {
        double t = static_cast<double>(i) / Rate;
        double attack = std::min(1.0, t / 0.008);
        double release = std::min(1.0, (duration - t) / 0.04);
        double envelope = attack * release * std::exp(-3.2 * t);
        double w = 2 * std::numbers::pi * frequency * t;
        double v = std::sin(w) + 0.35 * std::sin(2 * w) * std::exp(-4 * t) +
                   0.12 * std::sin(3 * w) * std::exp(-7 * t);
        out[from + i] += gain * envelope * v;
    }
}

// A plain perfect cadence: the dominant chord, then the tonic held.
std::vector<double> cadence() {
    std::vector<double> out(static_cast<std::size_t>(1.05 * Rate), 0.0);
    const double g4 = 392.00, b4 = 493.88, d5 = 587.33, c5 = 523.25, e5 = 659.25, g5 = 783.99, c4 = 261.63;
    addNote(out, g4, 0.00, 0.34, 0.16);
    addNote(out, b4, 0.02, 0.32, 0.14);
    addNote(out, d5, 0.04, 0.30, 0.13);
    addNote(out, c4, 0.34, 0.71, 0.14);
    addNote(out, c5, 0.34, 0.71, 0.16);
    addNote(out, e5, 0.36, 0.69, 0.13);
    addNote(out, g5, 0.38, 0.67, 0.11);
    return out;
}

// ---- Output -------------------------------------------------------------------------------------

void writeArray(std::ostringstream& out, const std::string& name, const Bytes& data) {
    out << "alignas(4) const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : " ") << static_cast<unsigned>(data[i]) << ",";
    }
    out << "\n};\n\n";
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

std::string asText(const Bytes& data) {
    return std::string(data.begin(), data.end());
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

void putBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void pngChunk(Bytes& out, const char* tag, const Bytes& body) {
    putBe32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t from = out.size();
    putTag(out, tag);
    out.insert(out.end(), body.begin(), body.end());
    putBe32(out, crc32(out.data() + from, out.size() - from));
}

// An RGBA PNG with its image data in stored (uncompressed) deflate blocks: no library needed, and
// the page's build packs it tighter where size matters.
Bytes png(int n, const Bytes& rgba) {
    Bytes raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y) * n * 4,
                   rgba.begin() + static_cast<std::ptrdiff_t>(y + 1) * n * 4);
    }
    Bytes zlib = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t count = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + count >= raw.size() ? 1 : 0);
        put16(zlib, static_cast<unsigned>(count));
        put16(zlib, static_cast<unsigned>(~count & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(zlib, (b << 16) | a);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBe32(header, static_cast<std::uint32_t>(n));
    putBe32(header, static_cast<std::uint32_t>(n));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits a channel, RGBA
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IEND", {});
    return out;
}

// The icon with its disc `disc` pixels across on `background`; without one, the pixels around the
// disc are clear (colour and all) and those of its rim take the share of the disc that covers them.
Bytes iconPng(int n, int disc, const Rgb* background) {
    Image picture = iconPicture(n, disc, background != nullptr ? *background : Ink);
    Bytes rgba;
    rgba.reserve(picture.pixels.size() * 4);
    const double r = disc / 2.0 - 0.5;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int hits = 16;
            if (background == nullptr) {
                hits = 0;
                for (int s = 0; s < 16; ++s) {
                    const Vec at{x + (s % 4 + 0.5) / 4.0, y + (s / 4 + 0.5) / 4.0};
                    hits += length(at - Vec{n / 2.0, n / 2.0}) <= r ? 1 : 0;
                }
            }
            const Rgb p = hits == 0 ? Rgb{0, 0, 0} : picture.at(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, static_cast<std::uint8_t>((hits * 255 + 8) / 16)});
        }
    }
    return png(n, rgba);
}

// The page's background, which its opaque icons share.
constexpr Rgb PageBackground{0x20, 0x20, 0x20};

bool writeIcons(const std::string& dir) {
    bool ok = true;
    for (int n : {16, 32, 48, 64, 128, 256, 192, 512}) {
        ok = ok && writeFile(dir + "/" + std::to_string(n) + "x" + std::to_string(n) + ".png",
                             asText(iconPng(n, n, nullptr)));
    }
    // A maskable icon keeps what matters in the middle four fifths; the home screens of one system
    // put an opaque one on a tile of their own.
    ok = ok && writeFile(dir + "/maskable-512x512.png", asText(iconPng(512, 400, &PageBackground)));
    ok = ok && writeFile(dir + "/apple-touch-icon.png", asText(iconPng(180, 160, &PageBackground)));
    if (!ok) {
        std::fprintf(stderr, "quintarole_resgen: cannot write the icons in %s\n", dir.c_str());
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: quintarole_resgen OUTPUT.cpp [PREVIEW_DIR [ICON_DIR]]\n");
        return 2;
    }
    const std::vector<Rgb> boardPalette = {Ink, Paper, Green, Yellow, Red};
    Image boardImage = boardPicture();
    Image buttons = menuButtons();
    Image icon32 = iconPicture(32);
    Image icon16 = iconPicture(16);
    Bytes board105 = bmp(boardImage, &boardPalette);
    Bytes buttons114 = bmp(buttons, nullptr);
    Bytes icon113 = bmp(icon32, nullptr);
    Bytes small = bmp(icon16, nullptr);
    icon113.insert(icon113.end(), small.begin(), small.end());
    Bytes removed = wave(pluck());
    Bytes gameOver = wave(cadence());

    std::ostringstream out;
    out << "// Made by resources/gen/generate.cpp; do not edit.\n"
           "#include \"platform/system/resource.h\"\n#include \"resources/ids.h\"\n\n#include "
           "<iterator>\n\nnamespace {\n\n";
    writeArray(out, "board105", board105);
    writeArray(out, "buttons114", buttons114);
    writeArray(out, "icon113", icon113);
    writeArray(out, "removed", removed);
    writeArray(out, "gameOver", gameOver);
    out << "const platform::ResourceEntry entries[] = {\n"
           "    {RT_BITMAP, MAKEINTRESOURCEW(BoardPicture), board105, sizeof board105},\n"
           "    {RT_BITMAP, MAKEINTRESOURCEW(MenuBarImages), buttons114, sizeof buttons114},\n"
           "    {RT_ICON, MAKEINTRESOURCEW(ProgramIcon), icon113, sizeof icon113},\n"
           "    {u\"WAVE\", u\"IDR_REMOVED\", removed, sizeof removed},\n"
           "    {u\"WAVE\", u\"IDR_GAMEOVER\", gameOver, sizeof gameOver},\n"
           "};\n\n"
           "platform::ResourceRegistrar registrar(entries, std::size(entries));\n\n"
           "} // namespace\n";
    if (!writeFile(argv[1], out.str())) {
        std::fprintf(stderr, "quintarole_resgen: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 4 && !writeIcons(argv[3])) {
        return 1;
    }
    if (argc >= 3) {
        std::string dir = argv[2];
        bool ok = writeFile(dir + "/board105.bmp", asText(board105)) &&
                  writeFile(dir + "/buttons114.bmp", asText(buttons114)) &&
                  writeFile(dir + "/icon113-32.bmp", asText(bmp(icon32, nullptr))) &&
                  writeFile(dir + "/icon113-16.bmp", asText(small)) &&
                  writeFile(dir + "/IDR_REMOVED.wav", asText(removed)) &&
                  writeFile(dir + "/IDR_GAMEOVER.wav", asText(gameOver));
        if (!ok) {
            std::fprintf(stderr, "quintarole_resgen: cannot write the previews in %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
