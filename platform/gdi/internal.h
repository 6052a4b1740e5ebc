// The graphics layer's objects, shared by its source files only.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::gdi {

enum class Kind { Bitmap, Brush, Pen, Font, Dc, Icon };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
    int selections = 0; // how many contexts hold it; such an object cannot be deleted
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    Surface surface;
    int bitsPerPixel = 32;
    HDC selectedInto = nullptr;
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    bool hollow = false;
    COLORREF color = 0;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    bool hollow = false;
    bool dashed = false;
    int width = 1;
    COLORREF color = 0;
};

struct FontFace; // defined by the text code

struct Font : Object {
    Font() : Object(Kind::Font) {}
    int pixelSize = 11; // the em size in pixels
    bool bold = false;
    bool underline = false;
};

struct Icon : Object {
    Icon() : Object(Kind::Icon) {}
    // One or more images; alpha (bit 24 set) marks opaque pixels, 0x00000000 a transparent one.
    std::vector<Surface> images;
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    Surface* target = nullptr; // the surface drawn into
    POINT origin{0, 0};        // where the context's (0,0) lies on the target
    std::vector<RECT> clip;    // disjoint rectangles in target coordinates; empty: the whole target
    bool clipAll = true;       // no clip given: the whole target
    bool memory = false;
    HBITMAP defaultBitmap = nullptr; // a memory context's own 1 x 1 bitmap
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF bkColor = 0x00FFFFFF;
    COLORREF textColor = 0;
    int bkMode = OPAQUE;
    POINT position{0, 0};
};

// One lock for the whole layer: drawing is the window thread's, but the compositor and the
// computer's thread may call in.
std::recursive_mutex& lock();

HGDIOBJ add(std::unique_ptr<Object> object);
Object* find(const void* handle);
template <class T> T* find(const void* handle, Kind kind) {
    Object* object = find(handle);
    return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline Dc* findDc(HDC dc) {
    return find<Dc>(dc, Kind::Dc);
}
inline Bitmap* findBitmap(const void* b) {
    return find<Bitmap>(b, Kind::Bitmap);
}
inline Brush* findBrush(const void* b) {
    return find<Brush>(b, Kind::Brush);
}
inline Pen* findPen(const void* p) {
    return find<Pen>(p, Kind::Pen);
}
inline Font* findFont(const void* f) {
    return find<Font>(f, Kind::Font);
}
void remove(const void* handle);

// Colours: COLORREF is 0x00BBGGRR, surface pixels 0x00RRGGBB.
constexpr std::uint32_t toPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF toColor(std::uint32_t p) {
    return toPixel(p & 0x00FFFFFF);
}

// The painter: drawing onto a context's target through its clip, in target coordinates.
struct Painter {
    explicit Painter(Dc& dc);
    bool visible(int x, int y) const;
    void plot(int x, int y, std::uint32_t pixel);
    void blend(int x, int y, std::uint32_t pixel, int alpha); // alpha 0..255
    // Fills [left,right) x [top,bottom) in target coordinates, clipped.
    void fill(RECT r, std::uint32_t pixel);
    void invert(RECT r);
    // Rectangles of the clip meeting r (target coordinates), each clipped to r.
    std::vector<RECT> pieces(RECT r) const;

    Dc& dc;
    Surface& s;
    RECT limit; // a further bound in target coordinates (text clipped to its rectangle)
};

RECT intersect(const RECT& a, const RECT& b);
bool empty(const RECT& r);

// Fonts (gdi_text.cpp).
Font* defaultFont();

} // namespace platform::gdi
