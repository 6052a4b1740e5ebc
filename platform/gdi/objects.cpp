// Graphics objects and device contexts: handles, stock objects, selection and deletion.
#include "platform/gdi/internal.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace platform::gdi {

namespace {

// Turns handle values into owned objects through one process-wide map: creation functions put an
// object in, lookups check its kind, and removal frees it. Contexts keep handles for their brush,
// pen, font and bitmap, and a count on the object tells deletion whether a context still holds it.
// A bitmap also records the context it is selected into, because that context draws straight into
// the bitmap's surface. The exported functions that touch the map take the layer's lock first,
// while the helpers take none and rely on their caller to hold it.
struct Table {
    // The map owns the objects through pointers, so an object's address stays the same when the
    // map grows. Dc::target relies on this, as it points into a Bitmap held here.
    std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> objects;
    // Handles are never reused, so a stale handle stays invalid instead of naming a newer object.
    std::uintptr_t next = 0x10000;
};

// Built on first use. The constructor of Stock calls add(), so the table is complete before the
// stock objects are and is destroyed after them.
Table& table() {
    static Table t;
    return t;
}

// Must stay above the largest index that the Stock constructor writes to.
constexpr int StockCount = 14;

// The stock flag makes DeleteObject report success and leave the brush in place, so a program may
// delete it harmlessly. The system colour brushes are made here too.
HGDIOBJ makeStockBrush(COLORREF color, bool hollow) {
    auto brush = std::make_unique<Brush>();
    brush->stock = true;
    brush->color = color;
    brush->hollow = hollow;
    return add(std::move(brush));
}

HGDIOBJ makeStockPen(COLORREF color, bool hollow) {
    auto pen = std::make_unique<Pen>();
    pen->stock = true;
    pen->color = color;
    pen->hollow = hollow;
    return add(std::move(pen));
}

// Indexed by the GetStockObject constants. Slots that the constructor doesn't fill stay null, and
// GetStockObject hands that null on to its caller.
struct Stock {
    HGDIOBJ objects[StockCount] = {};
    Stock() {
        objects[WHITE_BRUSH] = makeStockBrush(RGB(255, 255, 255), false);
        objects[LTGRAY_BRUSH] = makeStockBrush(RGB(192, 192, 192), false);
        objects[GRAY_BRUSH] = makeStockBrush(RGB(128, 128, 128), false);
        objects[DKGRAY_BRUSH] = makeStockBrush(RGB(64, 64, 64), false);
        objects[BLACK_BRUSH] = makeStockBrush(RGB(0, 0, 0), false);
        objects[NULL_BRUSH] = makeStockBrush(0, true);
        objects[WHITE_PEN] = makeStockPen(RGB(255, 255, 255), false);
        objects[BLACK_PEN] = makeStockPen(RGB(0, 0, 0), false);
        objects[NULL_PEN] = makeStockPen(0, true);
        // Size, weight and underline keep the defaults of Font, which makes this the font that new
        // contexts start with and that defaultFont() returns.
        auto font = std::make_unique<Font>();
        font->stock = true;
        objects[SYSTEM_FONT] = add(std::move(font));
    }
};

Stock& stock() {
    static Stock s;
    return s;
}

// The handheld's colour scheme: light grey faces, white windows, dark blue highlight.
constexpr COLORREF sysColors[] = {
    RGB(192, 192, 192), // COLOR_SCROLLBAR
    RGB(0, 128, 128),   // COLOR_BACKGROUND
    RGB(0, 0, 128),     // COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // COLOR_INACTIVECAPTION
    RGB(255, 255, 255), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(0, 0, 0),       // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(255, 255, 255), // COLOR_CAPTIONTEXT
    RGB(192, 192, 192), // COLOR_ACTIVEBORDER
    RGB(192, 192, 192), // COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // COLOR_APPWORKSPACE
    RGB(0, 0, 128),     // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192), // COLOR_BTNFACE
    RGB(128, 128, 128), // COLOR_BTNSHADOW
    RGB(128, 128, 128), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(192, 192, 192), // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),       // COLOR_3DDKSHADOW
    RGB(224, 224, 224), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(255, 255, 255), // COLOR_STATIC
    RGB(0, 0, 0),       // COLOR_STATICTEXT
};
constexpr int SysColorCount = static_cast<int>(std::size(sysColors));

// Maps a system colour index, with or without the flag bit, to a position in sysColors, or to -1
// when it is out of range. The table is read by position, so its rows must keep the order of the
// COLOR_ constants.
int sysColorIndex(int index) {
    index &= ~SYS_COLOR_INDEX_FLAG;
    return index >= 0 && index < SysColorCount ? index : -1;
}

// Raises the count that keeps DeleteObject from freeing a selected object. Each call needs a
// matching deselect() when the context lets go, or the object can no longer be deleted.
void selectInto(Object* object) {
    if (object) {
        ++object->selections;
    }
}

void deselect(const void* handle) {
    if (Object* object = find(handle)) {
        --object->selections;
    }
}

// Splits r minus cut into at most four rectangles.
void subtract(const RECT& r, const RECT& cut, std::vector<RECT>& out) {
    // Only the part of cut inside r matters. When they don't meet, r goes out whole, even if r
    // itself is empty, so the caller has to filter empty pieces.
    RECT c = intersect(r, cut);
    if (empty(c)) {
        out.push_back(r);
        return;
    }
    // The bands above and below take the full width of r, and the side pieces only the height of
    // the cut, so no two pieces overlap. For r = (0,0,10,10) and cut = (3,3,6,6) they are
    // (0,0,10,3), (0,6,10,10), (0,3,3,6) and (6,3,10,6): 91 pixels, which is 100 less the 9 cut
    // out.
    if (r.top < c.top) {
        out.push_back({r.left, r.top, r.right, c.top});
    }
    if (c.bottom < r.bottom) {
        out.push_back({r.left, c.bottom, r.right, r.bottom});
    }
    if (r.left < c.left) {
        out.push_back({r.left, c.top, c.left, c.bottom});
    }
    if (c.right < r.right) {
        out.push_back({c.right, c.top, r.right, c.bottom});
    }
}

// Common end of both ways to make a context: gives it the default tools, counts them as selected
// and registers it. The caller must have set the target, and the bitmap for a memory context,
// beforehand.
HDC newDc(std::unique_ptr<Dc> dc) {
    Stock& s = stock();
    dc->brush = static_cast<HBRUSH>(s.objects[WHITE_BRUSH]);
    dc->pen = static_cast<HPEN>(s.objects[BLACK_PEN]);
    dc->font = static_cast<HFONT>(s.objects[SYSTEM_FONT]);
    // Stock objects are counted as well, so releasing a context can lower the counts without
    // asking what kind of object it holds.
    selectInto(find(dc->brush));
    selectInto(find(dc->pen));
    selectInto(find(dc->font));
    return static_cast<HDC>(add(std::move(dc)));
}

// Undoes the selections of a context that is about to be removed. It doesn't reset the context's
// fields, so remove() has to follow at once; a second call would lower the counts twice.
void releaseDcObjects(Dc& dc) {
    deselect(dc.brush);
    deselect(dc.pen);
    deselect(dc.font);
    // A surface context has a null bitmap handle, which finds nothing. For a memory context,
    // clearing selectedInto lets the program's bitmap be selected elsewhere afterwards.
    if (Bitmap* bitmap = findBitmap(dc.bitmap)) {
        --bitmap->selections;
        bitmap->selectedInto = nullptr;
    }
    // The default bitmap goes with its context even if another bitmap is selected at the time.
    // DeleteObject can't free it, because it is marked as stock.
    if (dc.defaultBitmap) {
        remove(dc.defaultBitmap);
    }
}

} // namespace

std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

// Takes ownership and returns the new handle. Handles go up in steps of 16 from 0x10000, so the
// first two are 0x10000 and 0x10010, and null never names an object.
HGDIOBJ add(std::unique_ptr<Object> object) {
    Table& t = table();
    std::uintptr_t handle = t.next;
    t.next += 16;
    t.objects.emplace(handle, std::move(object));
    return reinterpret_cast<HGDIOBJ>(handle);
}

// Null and stale handles simply aren't in the map and give null. The pointer is good until
// remove() is called for the handle.
Object* find(const void* handle) {
    auto it = table().objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table().objects.end() ? nullptr : it->second.get();
}

// Frees the object without looking at its stock flag or selection count; callers must settle those
// first. An unknown handle does nothing.
void remove(const void* handle) {
    table().objects.erase(reinterpret_cast<std::uintptr_t>(handle));
}

// Rectangles that don't meet give a result whose left passes its right or whose top passes its
// bottom. It is not normalised to zeros, so test it with empty() before using its size.
RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

Font* defaultFont() {
    return findFont(stock().objects[SYSTEM_FONT]);
}

} // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

// The surface is borrowed, not owned, and must outlive the context. Clip rectangles may overlap or
// be empty, as they are sorted out here.
HDC createSurfaceDC(Surface* surface, POINT origin, const RECT* clip, int clipCount) {
    if (surface == nullptr || clipCount < 0 || (clipCount > 0 && clip == nullptr)) {
        return nullptr;
    }
    std::lock_guard guard(lock());
    auto dc = std::make_unique<Dc>();
    dc->target = surface;
    dc->origin = origin;
    // An empty clip list alone can't tell "no clip given" from "nothing visible", so this flag
    // keeps the two apart.
    dc->clipAll = clip == nullptr;
    for (int i = 0; i < clipCount; ++i) {
        // Keep the pieces disjoint, so that blending and inverting touch each pixel once.
        std::vector<RECT> pending{clip[i]};
        // Cuts everything already accepted out of the new rectangle. With (0,0,10,10) accepted, a
        // new (5,0,15,10) shrinks to (10,0,15,10); a rectangle that is fully covered leaves no
        // piece.
        for (const RECT& have : dc->clip) {
            std::vector<RECT> next;
            for (const RECT& piece : pending) {
                subtract(piece, have, next);
            }
            pending.swap(next);
        }
        for (const RECT& piece : pending) {
            if (!empty(piece)) {
                dc->clip.push_back(piece);
            }
        }
    }
    return newDc(std::move(dc));
}

void releaseSurfaceDC(HDC handle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    // Memory contexts are turned away here and surface contexts in DeleteDC, so each kind has its
    // own way out.
    if (dc == nullptr || dc->memory) {
        return;
    }
    releaseDcObjects(*dc);
    remove(handle);
}

// Returns a pointer into the bitmap's own pixels, not a copy, with rows of width pixels and no
// padding. It holds only while the bitmap exists, and the lock is no longer held once this
// returns.
const std::uint32_t* bitmapPixels(HBITMAP handle, int* width, int* height) {
    std::lock_guard guard(lock());
    Bitmap* bitmap = findBitmap(handle);
    if (bitmap == nullptr) {
        return nullptr;
    }
    if (width) {
        *width = bitmap->surface.width;
    }
    if (height) {
        *height = bitmap->surface.height;
    }
    return bitmap->surface.pixels.data();
}

} // namespace platform

HDC CreateCompatibleDC(HDC other) {
    std::lock_guard guard(lock());
    // The other context is only checked for validity; nothing is taken from it. Null is accepted.
    if (other != nullptr && findDc(other) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->surface.resize(1, 1, 0);
    bitmap->bitsPerPixel = 1;
    bitmap->stock = true; // belongs to its context, never to the program
    // Ownership moves into the table below, but the object stays where it is, so this pointer
    // remains good for the target and for the selection fields.
    Bitmap* raw = bitmap.get();
    auto dc = std::make_unique<Dc>();
    dc->memory = true;
    dc->defaultBitmap = static_cast<HBITMAP>(add(std::move(bitmap)));
    dc->bitmap = dc->defaultBitmap;
    dc->target = &raw->surface;
    HDC handle = newDc(std::move(dc));
    // Done last because selectedInto needs the context's handle, which exists only after newDc().
    raw->selections = 1;
    raw->selectedInto = handle;
    return handle;
}

BOOL DeleteDC(HDC handle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || !dc->memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    releaseDcObjects(*dc);
    remove(handle);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    std::lock_guard guard(lock());
    // The size limit also keeps later arithmetic in range: 16384 pixels of 32 bits are 524288 bits
    // a row, which fits an int in GetObjectW.
    if (findDc(handle) == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->surface.resize(width, height, 0);
    bitmap->bitsPerPixel = 32;
    return static_cast<HBITMAP>(add(std::move(bitmap)));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    std::lock_guard guard(lock());
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->surface.resize(width, height, 0);
    bitmap->bitsPerPixel = static_cast<int>(bitsPerPixel);
    if (bits != nullptr) {
        const auto* bytes = static_cast<const BYTE*>(bits);
        // Source rows are padded to 16 bits, unlike the surface's. At 1 bit a pixel, 17 pixels
        // need (17 + 15) / 16 * 2 = 4 bytes; at 24 bits, 3 pixels need 10 bytes rather than 9.
        std::size_t stride = ((static_cast<std::size_t>(width) * bitsPerPixel + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const BYTE* row = bytes + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = 0;
                switch (bitsPerPixel) {
                case 1:
                    // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of
                    // byte 1. Set bits become white and clear bits black, whatever colours a
                    // context has.
                    p = (row[x / 8] >> (7 - x % 8)) & 1 ? 0x00FFFFFF : 0;
                    break;
                case 8: // grey levels: no palette to go with them
                    // Copies the level into the three channels, so 0x80 becomes 0x808080.
                    p = row[x] * 0x010101u;
                    break;
                case 24:
                    // Bytes come as blue, green, red, which puts red in bits 16 to 23 of the
                    // surface pixel.
                    p = row[x * 3] | (row[x * 3 + 1] << 8) |
                        (static_cast<std::uint32_t>(row[x * 3 + 2]) << 16);
                    break;
                default:
                    // As for 24 bits, with the fourth byte dropped so that the top byte of the
                    // pixel stays zero.
                    p = row[x * 4] | (row[x * 4 + 1] << 8) |
                        (static_cast<std::uint32_t>(row[x * 4 + 2]) << 16);
                    break;
                }
                bitmap->surface.pixels[static_cast<std::size_t>(y) * width + x] = p;
            }
        }
    }
    return static_cast<HBITMAP>(add(std::move(bitmap)));
}

// The kind of the object decides which slot it goes into. Returns the handle that was there, which
// the program usually selects back before it deletes its own object.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    Object* object = find(objectHandle);
    if (dc == nullptr || object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto swap = [&](auto& slot) -> HGDIOBJ {
        HGDIOBJ previous = slot;
        // Selecting what is already selected changes nothing, so the count stays at one for this
        // slot.
        if (previous == objectHandle) {
            return previous;
        }
        deselect(previous);
        ++object->selections;
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(objectHandle);
        return previous;
    };
    switch (object->kind) {
    case Kind::Brush:
        return swap(dc->brush);
    case Kind::Pen:
        return swap(dc->pen);
    case Kind::Font:
        return swap(dc->font);
    case Kind::Bitmap: {
        auto* bitmap = static_cast<Bitmap*>(object);
        // A bitmap may be in one memory context at a time, and a context's default bitmap may only
        // go back into its own context. Surface contexts refuse bitmaps, since their target is
        // fixed when they are made.
        if (!dc->memory || (bitmap->selectedInto != nullptr && bitmap->selectedInto != handle) ||
            (bitmap->stock && objectHandle != dc->defaultBitmap)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        HGDIOBJ previous = dc->bitmap;
        if (previous == objectHandle) {
            return previous;
        }
        if (Bitmap* old = findBitmap(previous)) {
            --old->selections;
            old->selectedInto = nullptr;
        }
        ++bitmap->selections;
        bitmap->selectedInto = handle;
        dc->bitmap = static_cast<HBITMAP>(objectHandle);
        // The target must change together with the handle, as drawing goes through the target. It
        // can't dangle while selected, because DeleteObject refuses a bitmap with a selection.
        dc->target = &bitmap->surface;
        dc->position = {0, 0};
        return previous;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    std::lock_guard guard(lock());
    Object* object = find(handle);
    if (object == nullptr || object->kind == Kind::Dc || object->kind == Kind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock) {
        return TRUE; // stock objects live for ever
    }
    // Contexts refer to the object by handle, and through the target for a bitmap, so it must
    // first be replaced in them with SelectObject.
    if (object->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    remove(handle);
    return TRUE;
}

// A null buffer asks for the size needed. Otherwise the structure is written whole or not at all,
// and its size is returned. Kinds other than bitmap and font are refused.
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
    std::lock_guard guard(lock());
    Object* object = find(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (object->kind == Kind::Bitmap) {
        if (buffer == nullptr) {
            return static_cast<int>(sizeof(BITMAP));
        }
        if (size < static_cast<int>(sizeof(BITMAP))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        auto* bitmap = static_cast<Bitmap*>(object);
        BITMAP info{};
        info.bmWidth = bitmap->surface.width;
        info.bmHeight = bitmap->surface.height;
        info.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
        info.bmPlanes = 1;
        // Describes rows as CreateBitmap reads them, not the 32-bit pixels the surface holds.
        info.bmWidthBytes = ((bitmap->surface.width * bitmap->bitsPerPixel + 15) / 16) * 2;
        *static_cast<BITMAP*>(buffer) = info;
        return static_cast<int>(sizeof(BITMAP));
    }
    if (object->kind == Kind::Font) {
        if (buffer == nullptr) {
            return static_cast<int>(sizeof(LOGFONTW));
        }
        if (size < static_cast<int>(sizeof(LOGFONTW))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        auto* font = static_cast<Font*>(object);
        LOGFONTW info{};
        // Negative means an em size rather than a cell height, so CreateFontIndirectW reads the
        // same pixel size back from this structure.
        info.lfHeight = -font->pixelSize;
        info.lfWeight = font->bold ? FW_BOLD : FW_NORMAL;
        info.lfUnderline = font->underline ? 1 : 0;
        const char* face = QUINTAROLE_FONT_FAMILY; // ASCII
        // Stops one short of the array so that the zero from the initialisation ends the name.
        for (std::size_t i = 0; face[i] != '\0' && i + 1 < std::size(info.lfFaceName); ++i) {
            info.lfFaceName[i] = static_cast<WCHAR>(face[i]);
        }
        *static_cast<LOGFONTW*>(buffer) = info;
        return static_cast<int>(sizeof(LOGFONTW));
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    std::lock_guard guard(lock());
    if (index < 0 || index >= StockCount) {
        return nullptr;
    }
    return stock().objects[index];
}

HGDIOBJ GetCurrentObject(HDC handle, UINT kind) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return nullptr;
    }
    switch (kind) {
    case OBJ_PEN:
        return dc->pen;
    case OBJ_BRUSH:
        return dc->brush;
    case OBJ_FONT:
        return dc->font;
    case OBJ_BITMAP:
        return dc->bitmap;
    default:
        return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard guard(lock());
    auto brush = std::make_unique<Brush>();
    brush->color = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(add(std::move(brush)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    std::lock_guard guard(lock());
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = std::make_unique<Pen>();
    pen->hollow = style == PS_NULL;
    pen->dashed = style == PS_DASH;
    // Widths of zero and below become one pixel: 0 gives 1 and 100 gives 64.
    pen->width = std::clamp(width, 1, 64);
    pen->color = color & 0x00FFFFFF;
    return static_cast<HPEN>(add(std::move(pen)));
}

// Needs no lock, as it reads a constant table. An unknown index gives 0, which can't be told from
// a black entry.
COLORREF GetSysColor(int index) {
    int i = sysColorIndex(index);
    return i < 0 ? 0 : sysColors[i];
}

HBRUSH GetSysColorBrush(int index) {
    std::lock_guard guard(lock());
    int i = sysColorIndex(index);
    if (i < 0) {
        return nullptr;
    }
    // Made on first request and kept, so repeated calls return the same handle. The lock guards
    // this array as well as the table.
    static HBRUSH brushes[SysColorCount] = {};
    if (brushes[i] == nullptr) {
        brushes[i] = static_cast<HBRUSH>(makeStockBrush(sysColors[i], false));
    }
    return brushes[i];
}

int GetDeviceCaps(HDC handle, int index) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return 0;
    }
    switch (index) {
    case HORZRES:
        // The size is that of the target: the whole surface for a surface context, without regard
        // to origin or clip, or the selected bitmap for a memory context.
        return dc->target->width;
    case VERTRES:
        return dc->target->height;
    case BITSPIXEL:
        return 32;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    // Dropping the top byte keeps a stored colour from equalling CLR_INVALID, so the returned old
    // colour is distinct from the failure value.
    return std::exchange(dc->bkColor, color & 0x00FFFFFF);
}

COLORREF GetBkColor(HDC handle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    return dc ? dc->bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    return std::exchange(dc->textColor, color & 0x00FFFFFF);
}

COLORREF GetTextColor(HDC handle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    return dc ? dc->textColor : CLR_INVALID;
}

int SetBkMode(HDC handle, int mode) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    // An unknown mode leaves the current one in place and returns 0, as an invalid handle does.
    if (dc == nullptr || (mode != OPAQUE && mode != TRANSPARENT)) {
        return 0;
    }
    return std::exchange(dc->bkMode, mode);
}

int GetBkMode(HDC handle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    return dc ? dc->bkMode : 0;
}
