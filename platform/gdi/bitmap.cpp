// BMP data into bitmaps and icons: the module's RT_BITMAP and RT_ICON resources.
#include "platform/gdi/internal.h"
#include "platform/system/resource.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace platform::gdi;

namespace {

// Decodes BMP data into 32-bit surfaces, stores them as bitmaps or icons, and draws the icons.
// Both loaders go through decode, where readLayout checks the headers and readPixels converts the
// rows. Decoded pixels are plain 0x00RRGGBB; in an icon the top byte tells drawn pixels from
// transparent ones, and LoadIconW sets it for every colour but the key. An icon may hold several
// images, of which DrawIconEx picks one and scales it. Loading and drawing hold lock() while they
// touch the handle table, and decoding is done before it is taken.
constexpr std::uint32_t IconKey = 0x00FF00FF; // pure magenta
constexpr std::uint32_t Opaque = 0xFF000000;
// Keeps the arithmetic small: at most 16384 * 16384 pixels of 4 bytes make 2^30 bytes, which fits
// even 32-bit sizes.
constexpr long MaxSide = 16384;

// Little-endian reads from borrowed bytes. u32 and u16 do not check the range, so `has` must have
// covered the offset before.
struct Reader {
    const BYTE* data;
    std::size_t size;
    // Written with a subtraction because offset + count could wrap. With 100 bytes, offset 90 and
    // count 20, the test is 20 <= 10 and fails.
    bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }
    std::uint32_t u32(std::size_t offset) const {
        // The top byte is widened to unsigned first; as an int, a value of 0x80 or more would be
        // shifted into the sign bit.
        return data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
               (static_cast<std::uint32_t>(data[offset + 3]) << 24);
    }
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
    }
};

struct Decoded {
    platform::Surface surface;
    int bitsPerPixel = 0;
    // Lets LoadIconW step to the next image behind this one.
    std::size_t extent = 0; // bytes the image took, file header included
};

// What the headers say about an image, checked: its size and depth, where its colour table is and
// how many colours it holds, and what the file header gives.
struct Layout {
    std::int32_t width = 0;
    long rows = 0;
    bool topDown = false;
    std::uint16_t bpp = 0;
    std::size_t tables = 0; // the colour table
    std::uint32_t paletteSize = 0;
    std::optional<std::size_t> bitsOffset; // where the file header puts the pixels
    std::size_t fileSize = 0;
};

// The file header (optional) and the info header, with its bit fields and colour counts; nullopt
// for anything but the layouts we read.
std::optional<Layout> readLayout(const Reader& in) {
    Layout layout;
    // Offset of the info header: 0 for bare image data, 14 behind a file header.
    std::size_t header = 0;
    layout.fileSize = in.size;
    if (in.has(0, 14) && in.data[0] == 'B' && in.data[1] == 'M') {
        layout.fileSize = in.u32(2);
        if (layout.fileSize < 14 || layout.fileSize > in.size) {
            // Some writers leave the size 0; trust only what is there.
            layout.fileSize = in.size;
        }
        // Counted from the start of the file header, so it serves as an offset into `in` as it is;
        // decode checks it.
        layout.bitsOffset = in.u32(10);
        header = 14;
    }
    // The fixed fields read below all lie within these 40 bytes.
    if (!in.has(header, 40)) {
        return std::nullopt;
    }
    std::uint32_t headerSize = in.u32(header);
    // Newer headers are longer but begin with the same fields. The stated length is checked
    // because the colour table is looked for behind it.
    if (headerSize < 40 || !in.has(header, headerSize)) {
        return std::nullopt;
    }
    layout.width = static_cast<std::int32_t>(in.u32(header + 4));
    auto height = static_cast<std::int32_t>(in.u32(header + 8));
    std::uint16_t planes = in.u16(header + 12);
    layout.bpp = in.u16(header + 14);
    std::uint32_t compression = in.u32(header + 16);
    std::uint32_t colorsUsed = in.u32(header + 32);
    // A negative height marks an image stored from its top row down; the size is its absolute
    // value.
    layout.topDown = height < 0;
    layout.rows = layout.topDown ? -static_cast<long>(height) : height;
    if (layout.width <= 0 || layout.width > MaxSide || layout.rows <= 0 || layout.rows > MaxSide ||
        planes != 1) {
        return std::nullopt;
    }
    const std::uint16_t bpp = layout.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
        return std::nullopt;
    }
    layout.tables = header + headerSize;
    if (compression == 3) { // bit fields: only the plain 8-8-8 layout of 32-bit pixels
        // Headers of 52 bytes or more contain the masks at offset 40. Behind a 40-byte header they
        // follow as 12 extra bytes, which have to be skipped to reach the colour table.
        std::size_t masks = headerSize >= 52 ? header + 40 : layout.tables;
        if (bpp != 32 || !in.has(masks, 12) || in.u32(masks) != 0x00FF0000 ||
            in.u32(masks + 4) != 0x0000FF00 || in.u32(masks + 8) != 0x000000FF) {
            return std::nullopt;
        }
        if (headerSize < 52) {
            layout.tables += 12;
        }
    } else if (compression != 0) {
        return std::nullopt;
    }
    if (bpp <= 8) {
        std::uint32_t most = 1u << bpp;
        // A count of 0 means the full table, such as 16 colours at 4 bits. A larger count than the
        // depth can address is refused, which also keeps it within the 256 entries decode has.
        layout.paletteSize = colorsUsed == 0 ? most : colorsUsed;
        if (layout.paletteSize > most) {
            return std::nullopt;
        }
    } else if (colorsUsed > 256) {
        return std::nullopt;
    } else {
        layout.paletteSize = 0; // a palette may follow, but true-colour pixels do not use it
        layout.tables += static_cast<std::size_t>(colorsUsed) * 4;
    }
    // Allows decode to read the palette without further checks. With no palette it still makes
    // sure that `tables` lies within the data.
    if (!in.has(layout.tables, static_cast<std::size_t>(layout.paletteSize) * 4)) {
        return std::nullopt;
    }
    return layout;
}

// The rows into the surface, bottom-up unless the image is top-down; false for a colour index
// beyond the palette.
bool readPixels(const Reader& in, const Layout& layout, const std::uint32_t (&palette)[256],
                std::size_t pixelsAt, std::size_t stride, platform::Surface& surface) {
    // Relies on decode for the bounds: the source rows have been checked against the data and the
    // surface already has the image's size. Only the colour indices remain to be tested here.
    const std::uint16_t bpp = layout.bpp;
    for (long r = 0; r < layout.rows; ++r) {
        const BYTE* row = in.data + pixelsAt + stride * static_cast<std::size_t>(r);
        // In a bottom-up image of 10 rows, stored row 0 becomes row 9 of the surface.
        long y = layout.topDown ? r : layout.rows - 1 - r;
        std::uint32_t* dst = surface.pixels.data() + static_cast<std::size_t>(y) * layout.width;
        for (std::int32_t x = 0; x < layout.width; ++x) {
            std::uint32_t p = 0;
            if (bpp <= 8) {
                unsigned index = 0;
                if (bpp == 8) {
                    index = row[x];
                } else if (bpp == 4) {
                    // The left pixel of a pair sits in the high half of the byte: 0x3A gives 3,
                    // then 10.
                    index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
                } else {
                    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by
                    // 5.
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                }
                // The array has 256 entries, but those past paletteSize did not come from the
                // image, so an index to them counts as bad data.
                if (index >= layout.paletteSize) {
                    return false;
                }
                p = palette[index];
            } else {
                const BYTE* px = row + static_cast<std::size_t>(x) * (bpp / 8);
                // Stored as blue, green, red. A fourth byte is left out, so the top byte is 0 and
                // LoadIconW can compare the pixel with IconKey directly.
                p = (static_cast<std::uint32_t>(px[2]) << 16) | (px[1] << 8) | px[0];
            }
            dst[x] = p;
        }
    }
    return true;
}

// Every offset is checked against the data before it is read.
std::optional<Decoded> decode(const BYTE* bytes, std::size_t size) {
    const Reader in{bytes, size};
    const std::optional<Layout> layout = readLayout(in);
    if (!layout) {
        return std::nullopt;
    }
    std::uint32_t palette[256] = {};
    for (std::uint32_t i = 0; i < layout->paletteSize; ++i) {
        std::size_t at = layout->tables + i * 4;
        // A table entry has four bytes: blue, green, red and one that is not used.
        palette[i] = (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (bytes[at + 1] << 8) | bytes[at];
    }
    const std::size_t tables = layout->tables;
    std::size_t pixelsAt =
        layout->bitsOffset ? *layout->bitsOffset : tables + static_cast<std::size_t>(layout->paletteSize) * 4;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes for 15 of data.
    std::size_t stride = ((static_cast<std::size_t>(layout->width) * layout->bpp + 31) / 32) * 4;
    std::size_t need = stride * static_cast<std::size_t>(layout->rows);
    // The pixels may not start before the colour table and must end within both the data and the
    // size the file header gives. `has` is asked before the sum is formed, so the sum cannot wrap.
    if (pixelsAt < tables || !in.has(pixelsAt, need) || pixelsAt + need > layout->fileSize) {
        return std::nullopt;
    }
    Decoded out;
    out.bitsPerPixel = layout->bpp;
    // With a file header the stated size counts, including anything behind the pixels; without one
    // the image ends with its last row.
    out.extent = layout->bitsOffset ? layout->fileSize : pixelsAt + need;
    out.surface.resize(layout->width, static_cast<int>(layout->rows), 0);
    if (!readPixels(in, *layout, palette, pixelsAt, stride, out.surface)) {
        return std::nullopt;
    }
    return out;
}

// Takes over the pixels without copying them and adds to the handle table, so the caller must hold
// lock(). The depth is that of the source, although the surface always has 32 bits per pixel.
HBITMAP addBitmap(Decoded&& decoded) {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->surface = std::move(decoded.surface);
    bitmap->bitsPerPixel = decoded.bitsPerPixel;
    return static_cast<HBITMAP>(add(std::move(bitmap)));
}

// `data` and `size` are to be used only after true. The bytes belong to the module's resource and
// are not freed by the caller.
bool resourceBytes(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const BYTE*& data, std::size_t& size) {
    HRSRC found = FindResourceW(instance, name, type);
    if (found == nullptr) {
        return false;
    }
    data = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
    size = SizeofResource(instance, found);
    return data != nullptr;
}

// The handheld's own icons for message boxes: a disc with a sign on it, drawn once.
platform::Surface systemIcon(UINT id) {
    constexpr int N = 32;
    platform::Surface s;
    s.resize(N, N, 0);
    std::uint32_t disc = 0;
    switch (id) {
    case 32513:
        disc = 0x00D02020; // hand: red
        break;
    case 32515:
        disc = 0x00F0C000; // exclamation: amber
        break;
    default:
        disc = 0x002050D0; // question, asterisk, application: blue
        break;
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // Measured from the pixel's centre, so the disc is symmetrical: columns 0 and 31 lie
            // at -15.5 and 15.5.
            double dx = x + 0.5 - N / 2.0;
            double dy = y + 0.5 - N / 2.0;
            double d2 = dx * dx + dy * dy;
            if (d2 <= 15.0 * 15.0) {
                // From 14 to 15 pixels out runs a black rim, with the colour inside it. Pixels
                // beyond keep the 0 from resize and are transparent.
                s.pixels[static_cast<std::size_t>(y) * N + x] =
                    Opaque | (d2 >= 14.0 * 14.0 ? 0x00000000 : disc);
            }
        }
    }
    // The sign: 5 x 7 cells of 3 x 3 pixels.
    static const char* const signs[4][7] = {
        {"X...X", ".X.X.", "..X..", "..X..", "..X..", ".X.X.", "X...X"}, // hand: a cross
        {".XXX.", "X...X", "....X", "...X.", "..X..", ".....", "..X.."}, // question mark
        {"..X..", "..X..", "..X..", "..X..", "..X..", ".....", "..X.."}, // exclamation mark
        {"..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."}, // information: i
    };
    // Index 1, the question mark, also serves the application icon.
    int sign = id == 32513 ? 0 : id == 32515 ? 2 : id == 32516 ? 3 : 1;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (signs[sign][r][c] != 'X') {
                continue;
            }
            // Fills one cell, k % 3 being the column and k / 3 the row. The sign covers columns 9
            // to 23 and rows 6 to 26, about the middle of the 32 x 32 image.
            for (int k = 0; k < 9; ++k) {
                int x = 9 + c * 3 + k % 3;
                int y = 6 + r * 3 + k / 3;
                s.pixels[static_cast<std::size_t>(y) * N + x] = Opaque | 0x00FFFFFF;
            }
        }
    }
    return s;
}

} // namespace

namespace platform {

HBITMAP createBitmapFromBmp(const void* data, std::size_t size) {
    if (data == nullptr) {
        return nullptr;
    }
    std::optional<Decoded> decoded = decode(static_cast<const BYTE*>(data), size);
    if (!decoded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only storing the result needs the lock; the slow part is over by now.
    std::lock_guard guard(lock());
    return addBitmap(std::move(*decoded));
}

} // namespace platform

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    const BYTE* data = nullptr;
    std::size_t size = 0;
    if (!resourceBytes(instance, name, RT_BITMAP, data, size)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return platform::createBitmapFromBmp(data, size);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    auto icon = std::make_unique<Icon>();
    if (instance == nullptr) {
        auto id = reinterpret_cast<UINT_PTR>(name);
        // Without a module, `name` is a number and not a string, and only the five system icons
        // are known.
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32516) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // These pixels already carry their top byte, so they skip the colour key step of the other
        // branch.
        icon->images.push_back(systemIcon(static_cast<UINT>(id)));
    } else {
        const BYTE* data = nullptr;
        std::size_t size = 0;
        if (!resourceBytes(instance, name, RT_ICON, data, size)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // One or more BMP images, each with its file header, back to back.
        std::size_t at = 0;
        // Images of 1000 and 700 bytes are read at 0 and 1000, and the loop ends at 1700. Anything
        // behind the last image that does not start a new one fails the whole icon.
        while (at < size) {
            if (size - at < 14 || data[at] != 'B' || data[at + 1] != 'M') {
                return nullptr;
            }
            std::optional<Decoded> decoded = decode(data + at, size - at);
            // An extent of 0 would leave `at` where it is and repeat the same image forever.
            if (!decoded || decoded->extent == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            for (std::uint32_t& p : decoded->surface.pixels) {
                // Setting the top byte keeps black, now 0xFF000000, apart from the 0 of a
                // transparent pixel.
                p = p == IconKey ? 0 : (Opaque | p);
            }
            icon->images.push_back(std::move(decoded->surface));
            at += decoded->extent;
        }
        if (icon->images.empty()) {
            return nullptr;
        }
    }
    std::lock_guard guard(lock());
    return static_cast<HICON>(add(std::move(icon)));
}

// Copies out the image with the largest area, the first of equals. The copy is made under the
// lock, so it stays valid if the icon is destroyed later. On false the outputs are untouched.
bool platform::iconImage(HICON handle, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    std::lock_guard guard(lock());
    const Icon* icon = find<Icon>(handle, Kind::Icon);
    if (icon == nullptr || icon->images.empty()) {
        return false;
    }
    const Surface* largest = &icon->images.front();
    for (const Surface& image : icon->images) {
        if (image.width * image.height > largest->width * largest->height) {
            largest = &image;
        }
    }
    pixels = largest->pixels;
    width = largest->width;
    height = largest->height;
    return true;
}

BOOL DestroyIcon(HICON handle) {
    std::lock_guard guard(lock());
    // Looked up by kind first, so that the handle of another kind of object is refused and not
    // removed.
    if (find<Icon>(handle, Kind::Icon) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    remove(handle);
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // The zero sizes ask for the natural size of the icon's first image.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL DrawIconEx(HDC handle, int x, int y, HICON iconHandle, int width, int height, UINT, HBRUSH flickerFree,
                UINT) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    Icon* icon = find<Icon>(iconHandle, Kind::Icon);
    if (dc == nullptr || icon == nullptr || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A zero in either direction replaces both, so the icon keeps the proportions of its first
    // image.
    if (width == 0 || height == 0) {
        width = icon->images.front().width;
        height = icon->images.front().height;
    }
    // The image of the exact size, else the smallest larger one, else the largest.
    const platform::Surface* image = nullptr;
    for (const platform::Surface& candidate : icon->images) {
        bool fits = candidate.width >= width && candidate.height >= height;
        if (image == nullptr) {
            image = &candidate;
            continue;
        }
        bool imageFits = image->width >= width && image->height >= height;
        if (candidate.width == width && candidate.height == height) {
            image = &candidate;
            break;
        }
        // Among images that are large enough the narrower wins, among those too small the wider,
        // and one that is large enough beats one that is not. From 16, 32 and 48, a request for 24
        // picks 32 and one for 64 picks 48.
        if ((fits && (!imageFits || candidate.width < image->width)) ||
            (!fits && !imageFits && candidate.width > image->width)) {
            image = &candidate;
        }
    }
    Painter painter(*dc);
    // With a solid brush the whole rectangle is painted first, so its colour shows through the
    // transparent parts; otherwise these keep what was there.
    if (Brush* brush = findBrush(flickerFree); brush != nullptr && !brush->hollow) {
        painter.fill(
            {x + dc->origin.x, y + dc->origin.y, x + dc->origin.x + width, y + dc->origin.y + height},
            toPixel(brush->color));
    }
    // Averaging over each destination pixel's share of the image keeps a reduced icon smooth.
    int firstRow = std::max(0, -(y + dc->origin.y));
    // The loops cover only the part on the target surface: with the origin at 0, an icon drawn at
    // x = -5 starts at its column 5. Scaling still uses the full size, so clipping does not shift
    // the image.
    int lastRow = std::min(height, painter.s.height - (y + dc->origin.y));
    int firstColumn = std::max(0, -(x + dc->origin.x));
    int lastColumn = std::min(width, painter.s.width - (x + dc->origin.x));
    for (int j = firstRow; j < lastRow; ++j) {
        int y0 = j * image->height / height;
        // Reducing 32 rows to 16, row 3 averages source rows 6 and 7. When enlarging, both bounds
        // may be equal, and the max then still takes one row, so `total` is never 0.
        int y1 = std::max(y0 + 1, (j + 1) * image->height / height);
        for (int i = firstColumn; i < lastColumn; ++i) {
            int x0 = i * image->width / width;
            int x1 = std::max(x0 + 1, (i + 1) * image->width / width);
            std::uint32_t r = 0, g = 0, b = 0, opaque = 0, total = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    std::uint32_t p = image->pixels[static_cast<std::size_t>(sy) * image->width + sx];
                    ++total;
                    // Transparent pixels count only in `total`, so they thin out the edge without
                    // darkening its colour.
                    if (p & Opaque) {
                        ++opaque;
                        r += (p >> 16) & 0xFF;
                        g += (p >> 8) & 0xFF;
                        b += p & 0xFF;
                    }
                }
            }
            // Nothing to draw here, and the averages below would divide by zero.
            if (opaque == 0) {
                continue;
            }
            std::uint32_t pixel = ((r / opaque) << 16) | ((g / opaque) << 8) | (b / opaque);
            // The share of opaque pixels becomes the strength of the blend: three out of four give
            // 3 * 255 / 4 = 191.
            painter.blend(x + i + dc->origin.x, y + j + dc->origin.y, pixel,
                          static_cast<int>(opaque * 255 / total));
        }
    }
    return TRUE;
}
