// Drawing: pixels, lines, rectangles, ellipses and copies between contexts and bitmaps.
#include "platform/gdi/internal.h"

#include <algorithm>
#include <cstdlib>

namespace platform::gdi {

// Draws straight into a context's 32-bit pixel surface. An entry point takes the shared lock,
// resolves its handles to objects, shifts logical coordinates by the context's origin and works
// through a short-lived Painter, which holds references to the context and its surface and must
// not outlive them. Painter takes target coordinates and applies the clipping, either pixel by
// pixel or by cutting a rectangle into visible pieces. Copies go through an intermediate block, so
// source and destination may be the same surface. The helpers take no lock themselves and rely on
// the caller holding it while they use the looked-up pointers.
Painter::Painter(Dc& d) : dc(d), s(*d.target), limit{0, 0, s.width, s.height} {}

bool Painter::visible(int x, int y) const {
    // The surface bounds are tested as well as limit, so a true result means the pixel index is
    // within the surface even if limit reaches further.
    if (x < limit.left || y < limit.top || x >= limit.right || y >= limit.bottom || x < 0 || y < 0 ||
        x >= s.width || y >= s.height) {
        return false;
    }
    if (dc.clipAll) {
        return true;
    }
    // Clip rectangles are alternatives, so one hit is enough. With clipAll off and no rectangles,
    // nothing is visible.
    for (const RECT& r : dc.clip) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return true;
        }
    }
    return false;
}

void Painter::plot(int x, int y, std::uint32_t pixel) {
    if (visible(x, y)) {
        // The cast comes before the multiplication so that the row offset is computed in size_t
        // and not in int.
        s.pixels[static_cast<std::size_t>(y) * s.width + x] = pixel;
    }
}

// Mixes pixel over what is already there, with alpha running from 0 (keep the old) to 255 (replace
// it). Values outside that range act as the nearer end.
void Painter::blend(int x, int y, std::uint32_t pixel, int alpha) {
    if (alpha <= 0 || !visible(x, y)) {
        return;
    }
    std::uint32_t& d = s.pixels[static_cast<std::size_t>(y) * s.width + x];
    if (alpha >= 255) {
        d = pixel;
        return;
    }
    // Weighs one 8-bit channel of a and b and puts it back in its place. Adding 127 before
    // dividing by 255 rounds to the nearest value: old 0, new 10 and alpha 100 give (1000 + 127) /
    // 255 = 4, where plain division would give 3.
    auto mix = [alpha](std::uint32_t a, std::uint32_t b, int shift) {
        std::uint32_t ca = (a >> shift) & 0xFF;
        std::uint32_t cb = (b >> shift) & 0xFF;
        std::uint32_t v =
            (cb * static_cast<std::uint32_t>(alpha) + ca * static_cast<std::uint32_t>(255 - alpha) + 127) /
            255;
        return v << shift;
    };
    // All three channels are computed from the old pixel before d is assigned. The top byte of the
    // result is zero.
    d = mix(d, pixel, 16) | mix(d, pixel, 8) | mix(d, pixel, 0);
}

// Cuts r down to the parts that may be drawn, in target coordinates. Each piece lies within the
// surface, so callers can index rows without further checks. The result is empty when nothing is
// visible.
std::vector<RECT> Painter::pieces(RECT r) const {
    std::vector<RECT> out;
    r = intersect(intersect(r, RECT{0, 0, s.width, s.height}), limit);
    if (empty(r)) {
        return out;
    }
    if (dc.clipAll) {
        out.push_back(r);
        return out;
    }
    // One piece for each clip rectangle that r meets. Pieces overlap wherever the clip rectangles
    // do, which is harmless for a fill but not for an inversion.
    for (const RECT& c : dc.clip) {
        RECT piece = intersect(r, c);
        if (!empty(piece)) {
            out.push_back(piece);
        }
    }
    return out;
}

void Painter::fill(RECT r, std::uint32_t pixel) {
    for (const RECT& p : pieces(r)) {
        for (LONG y = p.top; y < p.bottom; ++y) {
            std::uint32_t* row = s.pixels.data() + static_cast<std::size_t>(y) * s.width;
            std::fill(row + p.left, row + p.right, pixel);
        }
    }
}

// Flips the three colour channels, so a second call with the same rectangle and clipping restores
// the picture. This needs clip rectangles that do not overlap, as a pixel in two pieces would be
// flipped twice and look untouched.
void Painter::invert(RECT r) {
    for (const RECT& p : pieces(r)) {
        for (LONG y = p.top; y < p.bottom; ++y) {
            std::uint32_t* row = s.pixels.data() + static_cast<std::size_t>(y) * s.width;
            for (LONG x = p.left; x < p.right; ++x) {
                row[x] ^= 0x00FFFFFF;
            }
        }
    }
}

} // namespace platform::gdi

using namespace platform::gdi;

namespace {

// Orders the edges so that a rectangle given from any corner, or with a negative size, covers the
// same area.
RECT normalized(int left, int top, int right, int bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Moves a rectangle from the context's logical coordinates to surface coordinates. Painter expects
// the latter, so this is applied exactly once before drawing.
RECT toTarget(const Dc& dc, RECT r) {
    return {r.left + dc.origin.x, r.top + dc.origin.y, r.right + dc.origin.x, r.bottom + dc.origin.y};
}

// The pen's pixels for one step of a line: a square of the pen's width around the point.
void plotPen(Painter& painter, const Pen& pen, int x, int y) {
    std::uint32_t pixel = toPixel(pen.color);
    if (pen.width <= 1) {
        painter.plot(x, y, pixel);
        return;
    }
    // An odd width is centred on the point, and an even one reaches one pixel further up and left:
    // width 3 covers offsets -1 to 1, width 2 covers -1 to 0.
    int from = -(pen.width / 2);
    for (int dy = from; dy < from + pen.width; ++dy) {
        for (int dx = from; dx < from + pen.width; ++dx) {
            painter.plot(x + dx, y + dy, pixel);
        }
    }
}

// Bresenham from (x0,y0) towards (x1,y1), the last point left out as the platform does.
void line(Dc& dc, int x0, int y0, int x1, int y1) {
    // A missing or hollow pen draws nothing, and callers are not told.
    Pen* pen = findPen(dc.pen);
    if (pen == nullptr || pen->hollow) {
        return;
    }
    Painter painter(dc);
    x0 += dc.origin.x;
    x1 += dc.origin.x;
    y0 += dc.origin.y;
    y1 += dc.origin.y;
    int dx = std::abs(x1 - x0);
    // dy is kept negative so that err can hold the balance of both axes in one number.
    int dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    long step = 0;
    // From (0,0) to (4,2), dx is 4, dy is -2 and err starts at 2. The loop draws (0,0), (1,1),
    // (2,1) and (3,2), then stops on reaching (4,2) without drawing it.
    while (x0 != x1 || y0 != y1) {
        // Dashes are five steps on and three off. The count starts afresh with each call, so every
        // segment begins with a dash.
        if (!pen->dashed || step++ % 8 < 5) {
            plotPen(painter, *pen, x0, y0);
        }
        // e2 is taken before either axis moves, so both tests judge the same error and a step can
        // be diagonal.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The source pixels of a copy: a context's target (read at its origin) or a bitmap's pixels.
struct Source {
    const platform::Surface* surface = nullptr;
    POINT origin{0, 0};
};

// Tries the handle as a context first and then as a bitmap, whose origin stays at (0,0). On
// failure source is left unchanged.
bool findSource(HANDLE handle, Source& source) {
    if (Dc* dc = findDc(static_cast<HDC>(handle))) {
        source.surface = dc->target;
        source.origin = dc->origin;
        return true;
    }
    if (Bitmap* bitmap = findBitmap(handle)) {
        source.surface = &bitmap->surface;
        return true;
    }
    return false;
}

// Copies (scaling by nearest neighbour) the source rectangle onto the destination rectangle,
// leaving out source pixels equal to `key` when one is given and source pixels off its surface.
bool copy(Dc& dst, int x, int y, int width, int height, const Source& source, int srcX, int srcY,
          int srcWidth, int srcHeight, bool keyed, std::uint32_t key) {
    // Sizes must be positive here. A negative size is refused and does not mirror the picture.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        return false;
    }
    const platform::Surface& from = *source.surface;
    Painter painter(dst);
    RECT area = toTarget(dst, RECT{x, y, x + width, y + height});
    // Only the part that can land on the target is read, and read before anything is written:
    // the source may be the destination itself.
    RECT seen = intersect(area, painter.limit);
    // A copy that lands wholly off the target counts as done.
    if (empty(seen)) {
        return true;
    }
    long seenWidth = seen.right - seen.left;
    // The block covers only the visible part, so its size is bounded by the target and not by the
    // requested width and height.
    std::vector<std::uint32_t> block(static_cast<std::size_t>(seenWidth) * (seen.bottom - seen.top));
    // Marks which entries were really read. A zero in block cannot serve for that, because zero is
    // also black.
    std::vector<bool> present(block.size());
    for (LONG ty = seen.top; ty < seen.bottom; ++ty) {
        // Counted from the full area's top and not from the visible part, so cutting off an edge
        // does not shift or rescale the picture.
        long j = ty - area.top;
        long long sy = srcY + static_cast<long long>(j) * srcHeight / height + source.origin.y;
        for (LONG tx = seen.left; tx < seen.right; ++tx) {
            long i = tx - area.left;
            // Doubling 2 source columns to 4 reads columns 0, 0, 1, 1, and halving 4 to 2 reads 0
            // and 2. The product is taken in long long so that large sizes do not overflow.
            long long sx = srcX + static_cast<long long>(i) * srcWidth / width + source.origin.x;
            if (sx < 0 || sy < 0 || sx >= from.width || sy >= from.height) {
                continue;
            }
            // Only the colour bits are kept, so a stray top byte can neither spoil the comparison
            // with key nor reach the destination.
            std::uint32_t p =
                from.pixels[static_cast<std::size_t>(sy) * from.width + static_cast<std::size_t>(sx)] &
                0x00FFFFFF;
            if (keyed && p == key) {
                continue;
            }
            std::size_t k = static_cast<std::size_t>(ty - seen.top) * seenWidth + (tx - seen.left);
            block[k] = p;
            present[k] = true;
        }
    }
    // The destination's clipping is applied only now, when writing. The source context's clipping
    // plays no part in reading.
    for (const RECT& p : painter.pieces(seen)) {
        for (LONG ty = p.top; ty < p.bottom; ++ty) {
            for (LONG tx = p.left; tx < p.right; ++tx) {
                std::size_t k = static_cast<std::size_t>(ty - seen.top) * seenWidth + (tx - seen.left);
                if (present[k]) {
                    painter.s.pixels[static_cast<std::size_t>(ty) * painter.s.width + tx] = block[k];
                }
            }
        }
    }
    return true;
}

// The target pixel under a context's point, or null when there is no such context or the point
// is clipped away or off the target. Called with the lock held.
std::uint32_t* visiblePixel(HDC handle, int x, int y) {
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return nullptr;
    }
    Painter painter(*dc);
    const int tx = x + dc->origin.x;
    const int ty = y + dc->origin.y;
    if (!painter.visible(tx, ty)) {
        return nullptr;
    }
    // The pointer leads into the surface's own storage, so it outlives the local Painter but must
    // not be used after the lock is released.
    return &painter.s.pixels[static_cast<std::size_t>(ty) * painter.s.width + tx];
}

// Handles the operations that need no source. It returns false, with nothing drawn, for a code it
// does not know.
bool patternOp(Dc& dc, RECT r, DWORD rop) {
    Painter painter(dc);
    r = toTarget(dc, r);
    switch (rop) {
    case PATCOPY: {
        Brush* brush = findBrush(dc.brush);
        // Without a usable brush PATCOPY leaves the target as it is and still succeeds.
        if (brush != nullptr && !brush->hollow) {
            painter.fill(r, toPixel(brush->color));
        }
        return true;
    }
    case DSTINVERT:
        painter.invert(r);
        return true;
    case BLACKNESS:
        painter.fill(r, 0);
        return true;
    case WHITENESS:
        painter.fill(r, 0x00FFFFFF);
        return true;
    default:
        return false;
    }
}

} // namespace

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RECT box = normalized(left, top, right, bottom);
    if (empty(box)) {
        return TRUE;
    }
    Brush* brush = findBrush(dc->brush);
    Pen* pen = findPen(dc->pen);
    bool outlined = pen != nullptr && !pen->hollow;
    int penWidth = outlined ? pen->width : 0;
    // Pixel (i,j) belongs to the ellipse inscribed in the box when its centre lies inside it; the
    // outline is the inside pixels within the pen's width of the outside.
    double cx = (box.left + box.right) / 2.0;
    double cy = (box.top + box.bottom) / 2.0;
    double a = (box.right - box.left) / 2.0;
    double b = (box.bottom - box.top) / 2.0;
    auto inside = [&](int i, int j, double shrink) {
        double ra = a - shrink;
        double rb = b - shrink;
        // A radius shrunk to nothing contains no pixel, so a pen thicker than the ellipse turns
        // all of it into outline. The test also keeps the divisions below from dividing by zero.
        if (ra <= 0 || rb <= 0) {
            return false;
        }
        double dx = (i + 0.5 - cx) / ra;
        double dy = (j + 0.5 - cy) / rb;
        return dx * dx + dy * dy <= 1.0;
    };
    // True for pixels that lie deeper than the outline: the pixel and its four neighbours must all
    // be inside the ellipse shrunk by the pen's width less one. With a pen of width 1 in a 4 x 4
    // box, only the middle four pixels qualify.
    auto core = [&](int i, int j) {
        double shrink = penWidth - 1;
        return inside(i, j, shrink) && inside(i - 1, j, shrink) && inside(i + 1, j, shrink) &&
               inside(i, j - 1, shrink) && inside(i, j + 1, shrink);
    };
    Painter painter(*dc);
    bool filled = brush != nullptr && !brush->hollow;
    std::uint32_t fillPixel = filled ? toPixel(brush->color) : 0;
    std::uint32_t penPixel = outlined ? toPixel(pen->color) : 0;
    // Only rows and columns that can reach the target are looked at.
    RECT seen = intersect(box, RECT{-dc->origin.x, -dc->origin.y, painter.s.width - dc->origin.x,
                                    painter.s.height - dc->origin.y});
    for (int j = seen.top; j < seen.bottom; ++j) {
        for (int i = seen.left; i < seen.right; ++i) {
            if (!inside(i, j, 0)) {
                continue;
            }
            // Without an outline the fill reaches the ellipse's rim.
            bool edge = outlined && !core(i, j);
            if (edge) {
                painter.plot(i + dc->origin.x, j + dc->origin.y, penPixel);
            } else if (filled) {
                painter.plot(i + dc->origin.x, j + dc->origin.y, fillPixel);
            }
        }
    }
    return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RECT box = toTarget(*dc, normalized(left, top, right, bottom));
    if (empty(box)) {
        return TRUE;
    }
    Painter painter(*dc);
    Brush* brush = findBrush(dc->brush);
    Pen* pen = findPen(dc->pen);
    LONG w = pen != nullptr && !pen->hollow ? pen->width : 0;
    // The fill stays within the outline, and with no pen w is 0 and it takes the whole box.
    RECT inner{box.left + w, box.top + w, box.right - w, box.bottom - w};
    if (brush != nullptr && !brush->hollow && !empty(inner)) {
        painter.fill(inner, toPixel(brush->color));
    }
    if (w > 0) {
        std::uint32_t p = toPixel(pen->color);
        // The clamps keep the bands inside the box when the pen is thick. For a box of height 4
        // and w of 3, the top band takes rows 0 to 2, the bottom band row 3, and the side bands
        // are empty.
        LONG top2 = std::min(box.top + w, box.bottom);
        LONG bottom2 = std::max(box.bottom - w, top2);
        painter.fill({box.left, box.top, box.right, top2}, p);
        painter.fill({box.left, bottom2, box.right, box.bottom}, p);
        painter.fill({box.left, top2, std::min(box.left + w, box.right), bottom2}, p);
        painter.fill({std::max(box.right - w, box.left), top2, box.right, bottom2}, p);
    }
    return TRUE;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    Brush* brush = findBrush(brushHandle);
    if (dc == nullptr || brush == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A hollow brush is a valid brush that paints nothing, so the call still reports success.
    if (!brush->hollow) {
        Painter(*dc).fill(toTarget(*dc, *rect), toPixel(brush->color));
    }
    return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    Brush* brush = findBrush(brushHandle);
    if (dc == nullptr || brush == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    RECT r = toTarget(*dc, *rect);
    if (brush->hollow || empty(r)) {
        return 1;
    }
    Painter painter(*dc);
    std::uint32_t p = toPixel(brush->color);
    // The frame is one pixel thick, lies inside the rectangle and is painted with the brush, not
    // the context's pen. The sides leave out the first and last rows, which the horizontal strips
    // already cover.
    painter.fill({r.left, r.top, r.right, r.top + 1}, p);
    painter.fill({r.left, r.bottom - 1, r.right, r.bottom}, p);
    painter.fill({r.left, r.top + 1, r.left + 1, r.bottom - 1}, p);
    painter.fill({r.right - 1, r.top + 1, r.right, r.bottom - 1}, p);
    return 1;
}

BOOL InvertRect(HDC handle, const RECT* rect) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || rect == nullptr) {
        return FALSE;
    }
    Painter(*dc).invert(toTarget(*dc, *rect));
    return TRUE;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || rect == nullptr) {
        return FALSE;
    }
    RECT r = toTarget(*dc, *rect);
    if (empty(r)) {
        return TRUE;
    }
    // A dotted frame by inversion, so that drawing it twice takes it away again.
    Painter painter(*dc);
    auto dot = [&](LONG x, LONG y) {
        // The dots follow the parity of the target coordinates, so a second call at the same place
        // meets the same pixels.
        if (((x + y) & 1) == 0 && painter.visible(x, y)) {
            painter.s.pixels[static_cast<std::size_t>(y) * painter.s.width + x] ^= 0x00FFFFFF;
        }
    };
    for (LONG x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        // In a rectangle one pixel high both edges are the same row, and flipping it twice would
        // leave nothing to see. The test on the width below serves the same purpose.
        if (r.bottom - 1 > r.top) {
            dot(x, r.bottom - 1);
        }
    }
    // The corners were done with the rows above, so the columns start and end one pixel further
    // in.
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) {
            dot(r.right - 1, y);
        }
    }
    return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    if (previous) {
        *previous = dc->position;
    }
    // The position is kept in logical coordinates, and line adds the origin when it draws.
    dc->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    line(*dc, dc->position.x, dc->position.y, x, y);
    // The position moves on even if the pen drew nothing. The end point left out by this line is
    // the first point of the next one, so chained calls do not draw it twice.
    dc->position = {x, y};
    return TRUE;
}

BOOL Polyline(HDC handle, const POINT* points, int count) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr || points == nullptr || count < 2) {
        return FALSE;
    }
    // Each segment leaves its end to the next one, so the last point of the chain stays undrawn.
    // The context's current position is neither used nor changed.
    for (int i = 1; i < count; ++i) {
        line(*dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
    return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    std::lock_guard guard(lock());
    std::uint32_t* pixel = visiblePixel(handle, x, y);
    if (pixel == nullptr) {
        return CLR_INVALID;
    }
    *pixel = toPixel(color);
    // Clearing the top byte keeps a successful result from being equal to CLR_INVALID.
    return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    std::lock_guard guard(lock());
    const std::uint32_t* pixel = visiblePixel(handle, x, y);
    return pixel != nullptr ? toColor(*pixel) : CLR_INVALID;
}

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
    std::lock_guard guard(lock());
    Dc* dc = findDc(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    // A negative size extends to the left or upwards: x of 10 with width -4 covers columns 6 to 9.
    return patternOp(*dc, normalized(x, y, x + width, y + height), rop) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
            DWORD rop) {
    // With equal source and destination sizes the scaling maps each pixel to itself. StretchBlt
    // takes the lock.
    return StretchBlt(dstHandle, x, y, width, height, srcHandle, srcX, srcY, width, height, rop);
}

BOOL StretchBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
    std::lock_guard guard(lock());
    Dc* dst = findDc(dstHandle);
    if (dst == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // These operations do not look at the source handle, so it may be null for them.
    if (rop != SRCCOPY) {
        return patternOp(*dst, normalized(x, y, x + width, y + height), rop) ? TRUE : FALSE;
    }
    Source source;
    // findSource would also accept a bitmap, so the extra test restricts this call to contexts.
    if (findDc(srcHandle) == nullptr || !findSource(srcHandle, source)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return copy(*dst, x, y, width, height, source, srcX, srcY, srcWidth, srcHeight, false, 0) ? TRUE : FALSE;
}

BOOL TransparentImage(HDC dstHandle, LONG x, LONG y, LONG width, LONG height, HANDLE sourceHandle, LONG srcX,
                      LONG srcY, LONG srcWidth, LONG srcHeight, COLORREF transparent) {
    std::lock_guard guard(lock());
    Dc* dst = findDc(dstHandle);
    Source source;
    if (dst == nullptr || !findSource(sourceHandle, source)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The colour is converted to the surface's pixel form first, because copy compares it with raw
    // pixels.
    return copy(*dst, x, y, width, height, source, srcX, srcY, srcWidth, srcHeight, true,
                toPixel(transparent))
               ? TRUE
               : FALSE;
}
