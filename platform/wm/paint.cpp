// Update regions, painting contexts and rectangles.
#include "platform/gdi/gdi.h"
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

#include <algorithm>

namespace platform::wm {

namespace {

// Bounds the work of every later pass over the region, at the price of repainting pixels between
// the pieces.
constexpr std::size_t RegionLimit = 32; // beyond this many pieces a region becomes its bounding box

// Starting from an empty box is harmless because UnionRect ignores empty rectangles, so (0,0) is
// not drawn into the result. An empty list gives an empty box.
RECT bounds(const std::vector<RECT>& rects) {
    RECT box{0, 0, 0, 0};
    for (const RECT& r : rects) {
        UnionRect(&box, &box, &r);
    }
    return box;
}

// Made on the first call and never deleted, so a context on it does not outlast its surface.
Surface& desktopSurface() {
    static auto* surface = [] {
        auto* s = new Surface();
        s->resize(ScreenWidth, ScreenHeight);
        return s;
    }();
    return *surface;
}

// Takes the lock itself, so call it without. The recorded pair is what lets takeBack recognise the
// context and tell which surfaces are still in use.
HDC handOut(Surface* surface, POINT origin, const std::vector<RECT>& clip) {
    HDC dc = createSurfaceDC(surface, origin, clip.data(), static_cast<int>(clip.size()));
    if (dc != nullptr) {
        std::lock_guard lock(state().mutex);
        state().dcs.push_back({dc, surface});
    }
    return dc;
}

bool takeBack(HDC dc) {
    {
        std::lock_guard lock(state().mutex);
        auto& dcs = state().dcs;
        auto it = std::find_if(dcs.begin(), dcs.end(), [dc](const auto& entry) { return entry.first == dc; });
        // A context that is not on record, such as one already given back, is refused here and
        // never reaches releaseSurfaceDC.
        if (it == dcs.end()) {
            return false;
        }
        // The entry must go before the orphan check below, or this context would itself keep its
        // surface alive.
        dcs.erase(it);
        // A surface whose window died while this context was out goes once no context uses it.
        std::erase_if(state().orphanedSurfaces, [&dcs](const std::unique_ptr<Surface>& s) {
            return std::none_of(dcs.begin(), dcs.end(), [&s](const auto& e) { return e.second == s.get(); });
        });
        // Drawing through the context may have changed the surface, and nothing else reports that
        // to the compositor.
        state().composeNeeded = true;
    }
    releaseSurfaceDC(dc);
    return true;
}

} // namespace

std::vector<RECT> subtract(const std::vector<RECT>& from, const RECT& cut) {
    std::vector<RECT> out;
    for (const RECT& r : from) {
        RECT overlap;
        if (!IntersectRect(&overlap, &r, &cut)) {
            out.push_back(r);
            continue;
        }
        // What remains is up to four pieces that do not overlap: full-width strips above and
        // below, then left and right pieces only as high as the overlap. Cutting {3,4,6,8} from
        // {0,0,10,10} leaves {0,0,10,4}, {0,8,10,10}, {0,4,3,8} and {6,4,10,8}.
        if (r.top < overlap.top) {
            out.push_back(RECT{r.left, r.top, r.right, overlap.top});
        }
        if (overlap.bottom < r.bottom) {
            out.push_back(RECT{r.left, overlap.bottom, r.right, r.bottom});
        }
        if (r.left < overlap.left) {
            out.push_back(RECT{r.left, overlap.top, overlap.left, overlap.bottom});
        }
        if (overlap.right < r.right) {
            out.push_back(RECT{overlap.right, overlap.top, r.right, overlap.bottom});
        }
    }
    return out;
}

std::vector<RECT> intersect(const std::vector<RECT>& rects, const RECT& with) {
    std::vector<RECT> out;
    for (const RECT& r : rects) {
        RECT overlap;
        if (IntersectRect(&overlap, &r, &with)) {
            out.push_back(overlap);
        }
    }
    return out;
}

// Keeps a list without empty pieces or pieces inside the new one; pieces may still overlap partly,
// so their areas cannot be added up.
void addToRegion(std::vector<RECT>& region, const RECT& rect) {
    if (IsRectEmpty(&rect)) {
        return;
    }
    for (const RECT& r : region) {
        RECT both{};
        UnionRect(&both, &r, &rect);
        // A union equal to one of its two parts means that part contains the other.
        if (EqualRectValues(both, r)) {
            return; // already inside
        }
    }
    // The reverse case: pieces that the new rectangle swallows are dropped before it is added.
    std::erase_if(region, [&rect](const RECT& r) {
        RECT both{};
        UnionRect(&both, &r, &rect);
        return EqualRectValues(both, rect);
    });
    region.push_back(rect);
    if (region.size() > RegionLimit) {
        const RECT box = bounds(region);
        region.assign(1, box);
    }
}

// Needs the lock held. The area is cut to the client rectangle first, so a request wholly outside
// it neither marks anything nor wakes the thread.
void invalidateLocked(Window* window, const RECT* rect, bool erase) {
    RECT area = clientRect(window);
    if (rect != nullptr && !IntersectRect(&area, &area, rect)) {
        return;
    }
    if (IsRectEmpty(&area)) {
        return;
    }
    addToRegion(window->update, area);
    // Once asked for, erasing stays due until BeginPaint takes it or the region is validated
    // empty; a later request without it does not cancel it.
    window->erase = window->erase || erase;
    // The owning thread may be blocked waiting for messages and has to wake to find the paint that
    // is now due.
    if (ThreadQueue* q = existingQueue(window->thread)) {
        wakeThread(*q);
    }
}

void invalidateTree(Window* w) {
    invalidateLocked(w, nullptr, true);
    for (HWND child : w->children) {
        // Children are held by handle, so one that no longer resolves is passed over.
        if (Window* c = find(child)) {
            invalidateTree(c);
        }
    }
}

// A child's former place in its parent needs painting again.
void exposeParent(Window* w) {
    if (w->parent == nullptr) {
        return;
    }
    if (Window* parent = find(w->parent)) {
        // A child's rect is already in its parent's client pixels and needs no conversion. It is
        // read as it stands now, so call this before moving the child.
        invalidateLocked(parent, &w->rect, true);
    }
}
} // namespace platform::wm

using namespace platform::wm;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    invalidateLocked(w, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        return FALSE;
    }
    if (rect == nullptr) {
        w->update.clear();
    } else {
        // Part of the region may remain, and then the erase request remains with it; it lapses
        // only when nothing is left to paint.
        w->update = subtract(w->update, *rect);
    }
    if (w->update.empty()) {
        w->erase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        return FALSE;
    }
    // Only reads: the region stays pending, and the erase argument has no effect here.
    const RECT box = bounds(w->update);
    if (rect != nullptr) {
        *rect = box;
    }
    return IsRectEmpty(&box) ? FALSE : TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        return nullptr;
    }
    platform::Surface* surface;
    POINT origin;
    std::vector<RECT> clip;
    bool erase;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return nullptr;
        }
        // A child has no surface of its own and draws on its top-level window's, shifted by the
        // origin.
        surface = topLevelOf(w)->surface.get();
        origin = surfaceOrigin(w);
        const std::vector<RECT> visible = visibleClip(w);
        // Update pieces are in client pixels and the visible clip in surface pixels. With the
        // origin at (10,30), {0,0,20,20} becomes {10,30,30,50} before it is cut to what is
        // visible.
        for (RECT r : w->update) {
            OffsetRect(&r, origin.x, origin.y);
            for (const RECT& piece : intersect(visible, r)) {
                clip.push_back(piece);
            }
        }
        *paint = PAINTSTRUCT{};
        paint->rcPaint = bounds(w->update);
        erase = w->erase;
        // Emptied before drawing starts, so whatever is invalidated during the painting counts as
        // new and brings another paint.
        w->update.clear();
        w->erase = false;
    }
    HDC dc = handOut(surface, origin, clip);
    paint->hdc = dc;
    // Sent after the lock is released, since a window procedure runs. fErase is TRUE when the
    // procedure answers 0, leaving the background to the painter.
    if (dc != nullptr && erase) {
        paint->fErase =
            SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? TRUE : FALSE;
    }
    return dc;
}

// Only gives the context back; the update region was already emptied by BeginPaint.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        return FALSE;
    }
    takeBack(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND window) {
    platform::Surface* surface;
    POINT origin{0, 0};
    std::vector<RECT> clip;
    if (window == nullptr) {
        surface = &desktopSurface(); // the desktop: drawn on, never shown
        clip.push_back(RECT{0, 0, platform::ScreenWidth, platform::ScreenHeight});
    } else {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return nullptr;
        }
        surface = topLevelOf(w)->surface.get();
        origin = surfaceOrigin(w);
        // Clipped to the visible area alone: the update region neither limits this drawing nor is
        // cleared by it.
        clip = visibleClip(w);
    }
    return handOut(surface, origin, clip);
}

int ReleaseDC(HWND, HDC dc) {
    return takeBack(dc) ? 1 : 0;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

// A null rectangle counts as empty, and so does one whose edges are crossed.
BOOL IsRectEmpty(const RECT* rect) {
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

// Left and top are inside, right and bottom are not: {0,0,10,10} holds (9,9) but not (10,10).
BOOL PtInRect(const RECT* rect, POINT point) {
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    // Worked out in a local first, so `out` may be one of the inputs, as invalidateLocked uses it.
    // Rectangles that merely share an edge do not intersect.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

// The smallest rectangle round both, which may cover pixels in neither. An empty input is ignored
// whatever its coordinates.
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    if (IsRectEmpty(a)) {
        *out = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr) {
        return FALSE;
    }
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Negative amounts shrink and may cross the edges: {0,0,10,10} by -6 becomes {6,6,4,4}, which
// IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr) {
        return FALSE;
    }
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    bool dirty = false;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A hidden window keeps its region for later, and the call still returns TRUE without
        // sending anything.
        dirty = !w->update.empty() && (w->style & WS_VISIBLE) != 0;
    }
    // Painted at once, through the queue's own rules for a window of another thread.
    if (dirty) {
        SendMessageW(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}
