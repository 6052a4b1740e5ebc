// Text: fonts through FreeType, measuring and drawing lines with anti-aliased glyphs.
#include "platform/gdi/internal.h"
#include "platform/system/crt.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#ifdef QUINTAROLE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

using namespace platform::gdi;

namespace {

// Turns UTF-16 text into pixels: a context's font is reduced to a weight, size and underline, the
// text is decoded into code points and, for DrawTextW, split into lines, and glyph coverage is
// blended in the text colour through a Painter. Rendered glyphs and metrics are cached by weight
// and size in one Fonts object, which loads its faces on first use. Measuring adds up the same
// cached advances as drawing, so the widths agree unless the caller supplies advances of its own.
// The exported functions hold the layer's lock throughout, because the cache has none.
constexpr int DefaultPixelSize = 11; // about 13 pixels from ascent to descent: legible at 240 x 320

// A rendered character, in pixels. left and top place the bitmap relative to the pen and the
// baseline, with top counted upwards; alpha holds width x rows coverage values without padding.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<BYTE> alpha;
};

// Whole pixels for one weight and size. descent is positive below the baseline, so a line is
// ascent + descent high; lineGap is reported to programs but not added between lines.
struct Metrics {
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    int averageWidth = 0;
    int maxWidth = 0;
};

// The file of the font family's regular or bold face as fontconfig knows it; empty when it has
// none of that family (it would offer the nearest other family instead).
std::string findFace(const char* family, bool bold) {
    std::string file;
#ifdef QUINTAROLE_FONTCONFIG
    // A private configuration, destroyed below, rather than fontconfig's current one.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return file;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        bool same = false;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            // A match may list several family names, so one that agrees, in any letter case, is
            // enough.
            same = same || strcasecmp(reinterpret_cast<const char*>(name), family) == 0;
        }
        int weight = 0;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcChar8* path = nullptr;
        // The weight is checked too, because a family without a bold face would be matched by its
        // regular one. Such a match counts as not found and the caller falls back to the packaged
        // path.
        if (same && (weight >= FC_WEIGHT_DEMIBOLD) == bold &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            // The path belongs to the match, so it is copied before the match is destroyed.
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    FcFini();
#else
    (void)family;
    (void)bold;
#endif
    return file;
}

// Where the face is: in QUINTAROLE_FONT_DIR when that is set (the packaged file names there),
// else where fontconfig has it, else where its Debian package puts it.
std::string facePath(bool bold) {
    const std::string packaged = bold ? QUINTAROLE_FONT_BOLD : QUINTAROLE_FONT_REGULAR;
    const char* dir = std::getenv("QUINTAROLE_FONT_DIR");
    if (dir != nullptr && *dir != '\0') {
        // Keeps the slash with the file name, so the directory is expected without one at its end.
        // The packaged path must contain a slash. An empty variable counts as unset.
        return std::string(dir) + packaged.substr(packaged.rfind('/'));
    }
    const std::string found = findFace(QUINTAROLE_FONT_FAMILY, bold);
    return found.empty() ? packaged : found;
}

class Fonts {
  public:
    // Null when no font could be loaded; the reason is told once.
    FT_Face face(bool bold) {
        if (!tried_) {
            // Set before loading, so a failure is not tried again, nor its message repeated, at
            // each piece of text.
            tried_ = true;
            load();
        }
        // Without a bold face, bold text uses the regular one. Null comes back only when the
        // regular face is missing, since load() then stops before the bold one.
        return bold && bold_ ? bold_ : regular_;
    }

    // The returned reference stays good while further glyphs are added, because a std::map doesn't
    // move its elements.
    const Glyph& glyph(bool bold, int size, char32_t code) {
        auto key = std::make_tuple(bold, size, code);
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) {
            return it->second;
        }
        // The entry is made before rendering, so a failure is cached as a blank glyph with no
        // advance and isn't attempted again.
        Glyph& g = glyphs_[key];
        FT_Face f = sized(bold, size);
        if (f == nullptr) {
            return g;
        }
        if (FT_Load_Char(f, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
            // If the character can't be loaded, a question mark is stored under its code instead.
            if (FT_Load_Char(f, '?', FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
                return g;
            }
        }
        FT_GlyphSlot slot = f->glyph;
        // FreeType gives advances in 1/64 pixel; adding 32 rounds to the nearest whole one. 6.5
        // pixels are 416, and (416 + 32) >> 6 is 7.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        // The slot's bitmap is overwritten by the next character loaded, so the coverage is
        // copied. Rows are copied one by one because FreeType's pitch may differ from the width.
        g.alpha.resize(static_cast<std::size_t>(g.width) * g.rows);
        for (int y = 0; y < g.rows; ++y) {
            const unsigned char* row =
                slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch;
            std::copy(row, row + g.width, g.alpha.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
        }
        return g;
    }

    Metrics metrics(bool bold, int size) {
        auto key = std::make_pair(bold, size);
        auto it = metrics_.find(key);
        if (it != metrics_.end()) {
            return it->second;
        }
        Metrics m;
        FT_Face f = face(bold);
        if (f == nullptr) {
            // Zeros, and not cached. The exported functions test ready() first, so they don't lay
            // out text with these.
            return m;
        }
        // Face values are in font units. With 2048 units to the em, an ascender of 1900 at size 11
        // is 10.2 pixels, rounded to 10. The descender is negative below the baseline, hence the
        // sign change.
        double scale = static_cast<double>(size) / f->units_per_EM;
        m.ascent = static_cast<int>(std::lround(f->ascender * scale));
        m.descent = static_cast<int>(std::lround(-f->descender * scale));
        // The face's height runs from baseline to baseline; what exceeds ascent and descent is the
        // gap. Rounding the parts separately could make it negative, so it is held at zero.
        m.lineGap = std::max(0, static_cast<int>(std::lround(f->height * scale)) - m.ascent - m.descent);
        m.averageWidth = glyph(bold, size, U'x').advance;
        m.maxWidth = static_cast<int>(std::lround(f->max_advance_width * scale));
        metrics_[key] = m;
        return m;
    }

    ~Fonts() {
        // Faces belong to the library and must be released before it.
        if (regular_) {
            FT_Done_Face(regular_);
        }
        if (bold_) {
            FT_Done_Face(bold_);
        }
        if (library_) {
            FT_Done_FreeType(library_);
        }
    }

  private:
    FT_Face sized(bool bold, int size) {
        // Has to come before the size slot is chosen: this call may load the faces, and until then
        // bold_ is null.
        FT_Face f = face(bold);
        if (f == nullptr) {
            return nullptr;
        }
        // The faces are shared by every font; each keeps the size it was last set to.
        int& set = bold && bold_ ? boldSize_ : regularSize_;
        if (set != size) {
            if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size)) != 0) {
                return nullptr;
            }
            // Recorded only on success, so a size that failed is attempted again rather than taken
            // as set.
            set = size;
        }
        return f;
    }

    void load() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            std::fprintf(stderr, "quintarole: the font library could not start; no text will be drawn\n");
            return;
        }
        const std::string regular = facePath(false);
        if (FT_New_Face(library_, regular.c_str(), 0, &regular_) != 0) {
            regular_ = nullptr;
            std::fprintf(stderr, "quintarole: cannot load the font %s (%s); no text will be drawn\n",
                         QUINTAROLE_FONT_FAMILY, regular.c_str());
            return;
        }
        const std::string bold = facePath(true);
        if (FT_New_Face(library_, bold.c_str(), 0, &bold_) != 0) {
            bold_ = nullptr; // bold text falls back to the regular face
        }
    }

    bool tried_ = false;
    FT_Library library_ = nullptr;
    FT_Face regular_ = nullptr;
    FT_Face bold_ = nullptr;
    int regularSize_ = 0;
    int boldSize_ = 0;
    std::map<std::tuple<bool, int, char32_t>, Glyph> glyphs_;
    std::map<std::pair<bool, int>, Metrics> metrics_;
};

// One cache for the process, shared by all contexts.
Fonts& fonts() {
    static Fonts f;
    return f;
}

// One character of a line, and whether the '&' before it asked for an underline.
struct Char {
    char32_t code;
    bool underline;
};
using Line = std::vector<Char>;

struct Style {
    bool bold;
    int size;
    bool underline;
};

// Copies what drawing needs out of the font. A handle that no longer names a font falls back to
// the system font.
Style styleOf(const Dc& dc) {
    Font* font = findFont(dc.font);
    if (font == nullptr) {
        font = defaultFont();
    }
    return {font->bold, font->pixelSize, font->underline};
}

// Sums the advances of characters from up to but not including to. There is no kerning, and
// drawLine() places characters the same way.
int widthOf(const Style& style, const Line& line, std::size_t from, std::size_t to) {
    int w = 0;
    for (std::size_t i = from; i < to; ++i) {
        w += fonts().glyph(style.bold, style.size, line[i].code).advance;
    }
    return w;
}

int widthOf(const Style& style, const Line& line) {
    return widthOf(style, line, 0, line.size());
}

// length counts UTF-16 units, must not be negative, and may exceed the number of characters
// returned.
std::vector<char32_t> decode(LPCWSTR text, int length) {
    std::vector<char32_t> out;
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
            // lone surrogate is passed on unchanged.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Splits the text into lines (and wraps them at spaces to `width` when asked), removing the
// '&' prefixes unless told not to.
std::vector<Line> layout(const Style& style, const std::vector<char32_t>& text, UINT format, int width) {
    // Starts with one line, so empty text still yields a line and takes up one line's height.
    std::vector<Line> lines(1);
    bool single = (format & DT_SINGLELINE) != 0;
    bool prefix = (format & DT_NOPREFIX) == 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            // For a single line the break characters are dropped without a space in their place:
            // "a\r\nb" becomes "ab".
            if (!single) {
                // A carriage return and line feed make one break; either of them alone makes one
                // too.
                if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                    ++i;
                }
                lines.emplace_back();
            }
            continue;
        }
        bool underline = false;
        if (prefix && c == U'&') {
            // A lone '&' at the end of the text disappears.
            if (i + 1 >= text.size()) {
                continue;
            }
            c = text[++i];
            // "&File" underlines the F, while "&&" gives one plain '&'.
            underline = c != U'&';
        }
        // Tabs become one space and are not expanded to columns.
        if (c == U'\t') {
            c = U' ';
        }
        lines.back().push_back({c, underline});
    }
    if (single || (format & DT_WORDBREAK) == 0) {
        return lines;
    }
    std::vector<Line> wrapped;
    for (const Line& line : lines) {
        std::size_t start = 0;
        // Blank lines are kept; the loop below would drop them, as it doesn't run for an empty
        // line.
        if (line.empty()) {
            wrapped.emplace_back();
            continue;
        }
        while (start < line.size()) {
            // The longest run from start that fits, ending before a space; a word longer than
            // the width stays whole on its own line.
            std::size_t end = start;
            std::size_t lastBreak = start;
            int w = 0;
            while (end < line.size()) {
                int advance = fonts().glyph(style.bold, style.size, line[end].code).advance;
                if (line[end].code == U' ') {
                    lastBreak = end;
                }
                // Spaces may hang over the edge, as they are trimmed later. Requiring end > start
                // takes at least one character, so the loop advances even when the width is zero.
                if (w + advance > width && line[end].code != U' ' && end > start) {
                    break;
                }
                w += advance;
                ++end;
            }
            std::size_t stop = end;
            std::size_t next = end;
            // Breaks at the last space seen. With a width of 30 and 6 pixels a character, "ab cdef
            // gh" stops before the 'e', goes back to the first space and gives "ab", then "cdef"
            // and "gh". If the rest fits, neither branch applies and the line ends at its last
            // character.
            if (end < line.size() && lastBreak > start) {
                stop = lastBreak;
                next = lastBreak;
            } else if (end < line.size()) {
                // no space to break at: carry on to the end of the word
                while (next < line.size() && line[next].code != U' ') {
                    ++next;
                }
                stop = next;
            }
            // Trailing spaces don't count towards the width used for centring or right alignment.
            while (stop > start && line[stop - 1].code == U' ') {
                --stop;
            }
            wrapped.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(start),
                                 line.begin() + static_cast<std::ptrdiff_t>(stop));
            // Spaces at the break are swallowed, so the next line starts with a word.
            while (next < line.size() && line[next].code == U' ') {
                ++next;
            }
            start = next;
        }
    }
    return wrapped;
}

// Draws one line with its cell's top-left at (x, top), target coordinates.
void drawLine(Painter& painter, const Dc& dc, const Style& style, const Line& line, int x, int top,
              const int* advances) {
    Metrics m = fonts().metrics(style.bold, style.size);
    int height = m.ascent + m.descent;
    // advances, when given, must hold one entry for each character of the line and replaces the
    // font's own spacing.
    int width = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        width += advances ? advances[i] : fonts().glyph(style.bold, style.size, line[i].code).advance;
    }
    if (dc.bkMode == OPAQUE) {
        // The background comes first, or it would cover the glyphs. It spans the whole line in one
        // fill, so a glyph reaching into its neighbour's cell isn't cut off.
        painter.fill({x, top, x + width, top + height}, toPixel(dc.bkColor));
    }
    std::uint32_t ink = toPixel(dc.textColor);
    int baseline = top + m.ascent;
    int pen = x;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Glyph& g = fonts().glyph(style.bold, style.size, line[i].code);
        for (int gy = 0; gy < g.rows; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                // A glyph's top is counted upwards from the baseline: with a baseline at row 30
                // and a top of 8, its first row is 22. left may be negative, which puts ink before
                // the pen; the painter does the clipping.
                painter.blend(pen + g.left + gx, baseline - g.top + gy, ink,
                              g.alpha[static_cast<std::size_t>(gy) * g.width + gx]);
            }
        }
        int advance = advances ? advances[i] : g.advance;
        if (style.underline || line[i].underline) {
            // One row, just beneath the baseline. It covers the full advance, so the underlines of
            // neighbouring characters join up.
            painter.fill({pen, baseline + 1, pen + advance, baseline + 2}, ink);
        }
        pen += advance;
    }
}

// Loads the faces on the first call. A false result means that no text can be measured or drawn.
bool ready(const Style& style) {
    return fonts().face(style.bold) != nullptr;
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW* logical) {
    if (logical == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(lock());
    auto font = std::make_unique<Font>();
    // There are just two weights, so semibold and above become bold. The face name in the request
    // isn't looked at.
    font->bold = logical->lfWeight >= FW_SEMIBOLD;
    font->underline = logical->lfUnderline != 0;
    LONG h = logical->lfHeight;
    if (h < 0) {
        font->pixelSize = -h;
    } else if (h > 0) {
        // A cell height: the em is the cell less the face's ascent and descent beyond it.
        FT_Face f = fonts().face(font->bold);
        // Height of a cell for an em of one pixel, or a fixed ratio when no face is loaded. With
        // 1.164, a cell of 16 gives 16 / 1.164 = 13.7, so an em of 14 pixels.
        double cell = f ? static_cast<double>(f->ascender - f->descender) / f->units_per_EM : 1.164;
        font->pixelSize = static_cast<int>(std::lround(h / cell));
    } else {
        font->pixelSize = DefaultPixelSize;
    }
    // Bounds the glyph bitmaps, and keeps zero from reaching FreeType as a size.
    font->pixelSize = std::clamp(font->pixelSize, 4, 200);
    return static_cast<HFONT>(add(std::move(font)));
}

int DrawTextW(HDC handle, LPCWSTR text, int length, LPRECT rect, UINT format) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || text == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Style style = styleOf(*dc);
    if (!ready(style)) {
        return 0;
    }
    // A negative length means the text ends with a zero.
    if (length < 0) {
        length = static_cast<int>(wcslen(text));
    }
    Metrics m = fonts().metrics(style.bold, style.size);
    int lineHeight = m.ascent + m.descent;
    // A rectangle with right before left counts as having no width, so with DT_WORDBREAK each word
    // gets its own line.
    int boxWidth = std::max<LONG>(0, rect->right - rect->left);
    std::vector<Line> lines = layout(style, decode(text, length), format, boxWidth);
    int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines) {
            widest = std::max(widest, widthOf(style, line));
        }
        // Only right and bottom change and nothing is drawn. right is set to the widest line,
        // which can be narrower than the box given, or wider when a single word doesn't fit.
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int top = rect->top;
    bool single = (format & DT_SINGLELINE) != 0;
    // Vertical alignment applies to DT_SINGLELINE text only; other text starts at the top. In a
    // 20-pixel box a 13-pixel line is centred at (20 - 13) / 2 = 3.
    if (single && (format & DT_BOTTOM)) {
        top = rect->bottom - lineHeight;
    } else if (single && (format & DT_VCENTER)) {
        top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    }
    Painter painter(*dc);
    if ((format & DT_NOCLIP) == 0) {
        // The rectangle is in context coordinates and the limit in target ones, so the origin is
        // added. The limit narrows the context's clip and doesn't replace it.
        painter.limit =
            intersect(painter.limit, RECT{rect->left + dc->origin.x, rect->top + dc->origin.y,
                                          rect->right + dc->origin.x, rect->bottom + dc->origin.y});
    }
    int y = top;
    for (const Line& line : lines) {
        int w = widthOf(style, line);
        int x = rect->left;
        if (format & DT_CENTER) {
            // A line wider than the box gets a negative offset and sticks out on both sides.
            x = rect->left + (boxWidth - w) / 2;
        } else if (format & DT_RIGHT) {
            x = rect->right - w;
        }
        drawLine(painter, *dc, style, line, x + dc->origin.x, y + dc->origin.y, nullptr);
        y += lineHeight;
    }
    // For a bottom or centred line the result is the distance from the rectangle's top to the
    // line's lower edge: 3 + 13 = 16 in the example of the 20-pixel box. Otherwise it is the
    // height of the lines.
    return single && (format & (DT_BOTTOM | DT_VCENTER)) ? y - rect->top : total;
}

BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const int* dx) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Style style = styleOf(*dc);
    Painter painter(*dc);
    if (rect != nullptr) {
        RECT r{rect->left + dc->origin.x, rect->top + dc->origin.y, rect->right + dc->origin.x,
               rect->bottom + dc->origin.y};
        // Filled before the text and whether or not there is any, so a call with no characters can
        // be used to paint a rectangle. It needs no font either.
        if (options & ETO_OPAQUE) {
            painter.fill(r, toPixel(dc->bkColor));
        }
        if (options & ETO_CLIPPED) {
            painter.limit = intersect(painter.limit, r);
        }
    }
    if (length == 0) {
        return TRUE;
    }
    if (!ready(style)) {
        return FALSE;
    }
    Line line;
    // Characters are taken as they come: '&' and line breaks have no special meaning here, unlike
    // in DrawTextW.
    for (char32_t c : decode(text, static_cast<int>(length))) {
        line.push_back({c, false});
    }
    // Advances are given per UTF-16 unit; surrogate pairs are rare enough to take the first.
    std::vector<int> advances;
    // The caller's advances are used when there is one for each decoded character. A surrogate
    // pair makes the line shorter than length, and the font's own advances are then used for the
    // whole line.
    if (dx != nullptr && line.size() == length) {
        advances.assign(dx, dx + length);
    }
    drawLine(painter, *dc, style, line, x + dc->origin.x, y + dc->origin.y,
             advances.empty() ? nullptr : advances.data());
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int length, SIZE* size) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || size == nullptr || length < 0 || (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Style style = styleOf(*dc);
    if (!ready(style)) {
        return FALSE;
    }
    Line line;
    for (char32_t c : decode(text, length)) {
        // No prefix handling, so an '&' is measured as a character, in keeping with ExtTextOutW.
        line.push_back({c, false});
    }
    Metrics m = fonts().metrics(style.bold, style.size);
    size->cx = widthOf(style, line);
    // The height doesn't depend on the text, so an empty string has zero width but a full line's
    // height.
    size->cy = m.ascent + m.descent;
    return TRUE;
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || metrics == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Style style = styleOf(*dc);
    if (!ready(style)) {
        return FALSE;
    }
    Metrics m = fonts().metrics(style.bold, style.size);
    TEXTMETRICW tm{};
    tm.tmHeight = m.ascent + m.descent;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.descent;
    // What the cell has beyond the em: a 13-pixel cell at size 11 gives 2. Held at zero for faces
    // whose cell is smaller than the em.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - style.size);
    tm.tmExternalLeading = m.lineGap;
    tm.tmAveCharWidth = m.averageWidth;
    tm.tmMaxCharWidth = m.maxWidth;
    tm.tmWeight = style.bold ? FW_BOLD : FW_NORMAL;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    // The same character that glyph() puts in place of one it can't load.
    tm.tmDefaultChar = u'?';
    tm.tmBreakChar = u' ';
    tm.tmUnderlined = style.underline ? 1 : 0;
    tm.tmPitchAndFamily = 0x06; // variable pitch, TrueType
    *metrics = tm;
    return TRUE;
}
