// The window table and tree: handles, finding a window, its ancestors, geometry and clip, the
// hit test, the window's data, and the queries of the tree.
#include "platform/system/crt.h"
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

#include <algorithm>

namespace platform::wm {

namespace {

// Bits 0 and 1 of a handle are zero, bits 2 to 7 hold the generation, and the slot number plus one
// starts at bit 8.
constexpr int HandleShift = 8;
constexpr std::uint32_t GenerationMask = 0x3F;
constexpr std::uintptr_t HandleLimit = std::uintptr_t{1} << 30;
// Freed slots wait in line this long before reuse, so that a stale handle stays stale.
constexpr std::size_t ReuseAfter = 256;

// Slot numbers, longest free first. Guarded by the same mutex as the window table.
std::deque<std::size_t>& freeSlots() {
    static auto* slots = new std::deque<std::size_t>();
    return *slots;
}

// Slot 4 in generation 3 gives 0x500 | 0x0C = 0x50C. Adding one to the slot keeps slot 0 from
// producing a null handle.
HWND makeHandle(std::size_t index, std::uint32_t generation) {
    const std::uintptr_t value = ((index + 1) << HandleShift) | ((generation & GenerationMask) << 2);
    return reinterpret_cast<HWND>(value);
}

// Ignores case. `b` must not be null.
bool sameText(const std::u16string& a, LPCWSTR b) {
    return _wcsicmp(a.c_str(), b) == 0;
}

} // namespace

// Never destroyed, so code that runs late, such as a ThreadExit destructor, still finds the mutex
// and the queues.
State& state() {
    static auto* record = new State();
    return *record;
}

// Turns a handle into its window, or null if it is malformed or stale. The caller holds the mutex,
// and the pointer is good only until the window's slot is freed. 0x50C gives slot 5 - 1 = 4 and
// generation 3, which must equal the slot's current one.
Window* find(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    if (value == 0 || (value & 3) != 0 || value >= HandleLimit) {
        return nullptr;
    }
    const std::size_t index = (value >> HandleShift) - 1;
    State& s = state();
    // A value below 0x100 has no slot part, and the subtraction above wraps round to a huge index;
    // both tests come before the slot is touched.
    if ((value >> HandleShift) == 0 || index >= s.slots.size() || !s.slots[index]) {
        return nullptr;
    }
    // The slot has been used again since this handle was made, so the handle means an earlier
    // window.
    if (s.generations[index] != ((value >> 2) & GenerationMask)) {
        return nullptr;
    }
    return s.slots[index].get();
}

// Climbs to the window without a parent. If a parent handle is stale, the last window reached is
// the answer.
Window* topLevelOf(Window* window) {
    while (window != nullptr && window->parent != nullptr) {
        Window* parent = find(window->parent);
        if (parent == nullptr) {
            break;
        }
        window = parent;
    }
    return window;
}

// A live window counts as its own descendant. A stale `window` gives false.
bool isDescendant(HWND window, HWND ancestor) {
    for (Window* w = find(window); w != nullptr; w = find(w->parent)) {
        if (w->handle == ancestor) {
            return true;
        }
    }
    return false;
}

// There is no separate frame: the client area is the full size of the window, moved to 0,0.
RECT clientRect(const Window* window) {
    return RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
}

// Each rectangle is relative to its parent, so the offsets add up. A child at 10,20 in a top-level
// window at 0,26 starts at 10,46 on the screen.
POINT screenOrigin(const Window* window) {
    POINT p{0, 0};
    for (const Window* w = window; w != nullptr; w = find(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

// Like screenOrigin, but leaves out the top-level window's own position, because the result is
// relative to that window. The child at 10,20 stays at 10,20, and a top-level window gives 0,0.
POINT surfaceOrigin(const Window* window) {
    POINT p{0, 0};
    for (const Window* w = window; w != nullptr && w->parent != nullptr; w = find(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

// The parts of a window not covered by its children, in the coordinates of surfaceOrigin. The area
// is first cut to every ancestor, then each visible child is taken out. A 100 x 50 window with a
// child over its right 40 columns keeps one 60 x 50 rectangle. An empty list means nothing can
// show.
std::vector<RECT> visibleClip(const Window* window) {
    POINT origin = surfaceOrigin(window);
    RECT area = clientRect(window);
    OffsetRect(&area, origin.x, origin.y);
    for (const Window* w = find(window->parent); w != nullptr; w = find(w->parent)) {
        RECT parentArea = clientRect(w);
        const POINT o = surfaceOrigin(w);
        OffsetRect(&parentArea, o.x, o.y);
        // Once empty, the area stays empty through the remaining ancestors.
        IntersectRect(&area, &area, &parentArea);
    }
    std::vector<RECT> clip;
    if (!IsRectEmpty(&area)) {
        clip.push_back(area);
    }
    for (HWND child : window->children) {
        const Window* c = find(child);
        if (c == nullptr || (c->style & WS_VISIBLE) == 0) {
            continue;
        }
        // A child's rectangle is relative to this window, so the window's own origin brings it
        // into the same coordinates as `clip`.
        RECT cut = c->rect;
        OffsetRect(&cut, origin.x, origin.y);
        clip = subtract(clip, cut);
    }
    return clip;
}

// The oldest top-level window not being destroyed. Age goes by serial, since handles are built
// from reused slots and say nothing about age.
HWND mainWindow() {
    const Window* oldest = nullptr;
    for (HWND h : state().topLevels) {
        const Window* w = find(h);
        if (w != nullptr && !w->destroying && (oldest == nullptr || w->serial < oldest->serial)) {
            oldest = w;
        }
    }
    return oldest != nullptr ? oldest->handle : nullptr;
}

// A window shows only if its ancestors do too, so one hidden parent is enough for false.
bool reallyVisible(const Window* window) {
    for (const Window* w = window; w != nullptr; w = find(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0) {
            return false;
        }
    }
    return true;
}

// The first visible top-level window in the list that contains the point wins, and the search does
// not go back to another. Right and bottom edges are outside, as PtInRect defines it. Disabled
// windows are found too.
HWND windowAt(POINT screen) {
    State& s = state();
    for (HWND h : s.topLevels) {
        Window* w = find(h);
        if (w == nullptr || (w->style & WS_VISIBLE) == 0 || !PtInRect(&w->rect, screen)) {
            continue;
        }
        // Down through the children; among overlapping siblings the smallest wins, so that a
        // control inside a group box gets its own taps.
        POINT local{screen.x - w->rect.left, screen.y - w->rect.top};
        for (;;) {
            Window* best = nullptr;
            long bestArea = 0;
            for (HWND child : w->children) {
                Window* c = find(child);
                if (c == nullptr || (c->style & WS_VISIBLE) == 0 || !PtInRect(&c->rect, local)) {
                    continue;
                }
                const long area =
                    static_cast<long>(c->rect.right - c->rect.left) * (c->rect.bottom - c->rect.top);
                // A 60 x 20 button (1200) beats the 200 x 100 group box (20000) around it. At
                // equal areas the earlier child stays.
                if (best == nullptr || area < bestArea) {
                    best = c;
                    bestArea = area;
                }
            }
            if (best == nullptr) {
                // No child contains the point, so the window reached so far is the one hit.
                return w->handle;
            }
            // The next level's rectangles are relative to this child, so the point must be too.
            local.x -= best->rect.left;
            local.y -= best->rect.top;
            w = best;
        }
    }
    return nullptr;
}

// Takes ownership of the window and gives it its handle and serial. The caller holds the mutex.
HWND addWindowLocked(std::unique_ptr<Window> window) {
    State& s = state();
    std::size_t index;
    // The front slot is taken only when more than 256 are in line, so at least 256 others were
    // freed after it.
    if (freeSlots().size() > ReuseAfter) {
        index = freeSlots().front();
        freeSlots().pop_front();
    } else {
        // `slots` and `generations` grow together, as find uses one index for both.
        index = s.slots.size();
        s.slots.emplace_back();
        s.generations.push_back(0);
    }
    const HWND handle = makeHandle(index, s.generations[index]);
    window->handle = handle;
    window->serial = s.nextSerial++;
    s.slots[index] = std::move(window);
    return handle;
}

// Destroys the window, so `w` must not be used afterwards. The caller holds the mutex.
void freeSlotLocked(Window* w) {
    State& s = state();
    const std::size_t index = (reinterpret_cast<std::uintptr_t>(w->handle) >> HandleShift) - 1;
    // Makes all copies of the old handle stale at once. After 63 the count returns to 0, so a
    // handle value can recur after 64 uses of its slot.
    s.generations[index] = (s.generations[index] + 1) & GenerationMask;
    // A device context may still point to this surface. Moving the surface to the orphans keeps it
    // alive when the window goes.
    if (w->surface && std::any_of(s.dcs.begin(), s.dcs.end(),
                                  [w](const auto& entry) { return entry.second == w->surface.get(); })) {
        s.orphanedSurfaces.push_back(std::move(w->surface));
    }
    s.slots[index].reset();
    freeSlots().push_back(index);
}

} // namespace platform::wm

using namespace platform::wm;

BOOL IsWindow(HWND window) {
    std::lock_guard lock(state().mutex);
    return find(window) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    return w != nullptr && reallyVisible(w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    // Looks at the window's own style bit; a disabled parent makes no difference.
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr || rect == nullptr) {
        return FALSE;
    }
    // The stored rectangle is relative to the parent, so it supplies only the size; the position
    // comes from the sum over the ancestors.
    const POINT origin = screenOrigin(w);
    *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                 origin.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = clientRect(w);
    return TRUE;
}

HWND GetParent(HWND window) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        return nullptr;
    }
    // A top-level window has no parent and answers with its owner, which may be null.
    return w->parent != nullptr ? w->parent : w->owner;
}

HWND GetWindow(HWND window, UINT relation) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        return nullptr;
    }
    if (relation == GW_CHILD) {
        return w->children.empty() ? nullptr : w->children.front();
    }
    if (relation == GW_OWNER) {
        return w->owner;
    }
    // Siblings are the parent's children or, without a parent, all top-level windows.
    const std::vector<HWND>* list = &state().topLevels;
    if (w->parent != nullptr) {
        Window* parent = find(w->parent);
        if (parent == nullptr) {
            return nullptr;
        }
        list = &parent->children;
    }
    if (list->empty()) {
        return nullptr;
    }
    auto it = std::find(list->begin(), list->end(), window);
    switch (relation) {
    case GW_HWNDFIRST:
        return list->front();
    case GW_HWNDLAST:
        return list->back();
    case GW_HWNDNEXT:
        // A window missing from the list has no neighbours; testing for the end first also keeps
        // the iterator from moving past it.
        return it != list->end() && it + 1 != list->end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
        return it != list->end() && it != list->begin() ? *(it - 1) : nullptr;
    default:
        return nullptr;
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard lock(state().mutex);
    Window* w = find(dialog);
    if (w == nullptr) {
        return nullptr;
    }
    // Looks at direct children only; with duplicate ids the first in the list wins.
    for (HWND child : w->children) {
        if (Window* c = find(child); c != nullptr && static_cast<int>(c->id) == id) {
            return child;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    // A top-level window reports 0 whatever its stored id.
    return w != nullptr && w->parent != nullptr ? static_cast<int>(w->id) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_ID:
        return w->id;
    case GWL_USERDATA:
        return w->userData;
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->procedure);
    default:
        break;
    }
    // From 0 up, the index is a byte offset into the window's extra bytes and needs four of them:
    // with 8 extra bytes, 4 is accepted and 5 is not.
    if (index < 0 || index + 4 > w->extraBytes) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    auto it = w->extra.find(index);
    // An offset not written yet reads as 0.
    return it != w->extra.end() ? it->second : 0;
}

// Returns the previous value. That may itself be 0, so the return value alone does not show
// failure.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        // Style bits such as WS_VISIBLE affect what shows, so the screen must be composed again.
        // No message is sent from here.
        state().composeNeeded = true;
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        state().composeNeeded = true;
        return old;
    case GWL_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    case GWL_WNDPROC:
        // A null procedure is refused and the present one stays.
        if (value == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(w->procedure);
        w->procedure = reinterpret_cast<WNDPROC>(value);
        return old;
    default:
        break;
    }
    if (index < 0 || index + 4 > w->extraBytes) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The first write creates the entry as 0, which is then returned as the old value. The whole
    // LONG_PTR is kept under its offset, so neighbouring offsets do not overwrite each other.
    LONG_PTR& slot = w->extra[index];
    old = slot;
    slot = value;
    return old;
}

LONG GetWindowLongW(HWND window, int index) {
    if (index == GWL_WNDPROC) { // a procedure does not fit in 32 bits
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    if (index == GWL_WNDPROC) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // Styles are widened as unsigned, so 0x80000000 gains no upper bits; other values keep their
    // sign, so -1 stays -1.
    const LONG_PTR stored = (index == GWL_STYLE || index == GWL_EXSTYLE)
                                ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrW(window, index, stored));
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    {
        std::lock_guard lock(state().mutex);
        std::shared_ptr<WindowClass> entry;
        if (className != nullptr) {
            entry = findClass(className);
        }
        // A class name unknown here rules out every local window, so the list is skipped. With no
        // class name given, any class fits.
        if (className == nullptr || entry) {
            for (HWND h : state().topLevels) {
                Window* w = find(h);
                if (w == nullptr || w->destroying || (entry && w->windowClass != entry)) {
                    continue;
                }
                if (windowName == nullptr || sameText(w->text, windowName)) {
                    return h;
                }
            }
        }
    }
    // The remote search needs a class name as text, and an IS_INTRESOURCE value is a number in a
    // pointer's place.
    if (className == nullptr || IS_INTRESOURCE(className)) {
        return nullptr;
    }
    // Called after the mutex is released, so this program's windows are not held up meanwhile.
    return findRemoteWindow(className, windowName);
}

BOOL ClientToScreen(HWND window, POINT* point) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT origin = screenOrigin(w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

// The inverse of ClientToScreen: with the window's origin at 10,46, screen point 15,50 becomes
// 5,4. Points outside the window are converted too and may turn negative.
BOOL ScreenToClient(HWND window, POINT* point) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT origin = screenOrigin(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HWND WindowFromPoint(POINT point) {
    std::lock_guard lock(state().mutex);
    return windowAt(point);
}
