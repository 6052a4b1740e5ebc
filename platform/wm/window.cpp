// Classes and windows: creation and destruction, geometry, z-order, activation and focus.
#include "platform/system/crt.h"
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

#include <algorithm>
#include <cstring>

namespace platform::wm {

namespace {

constexpr int HandleShift = 8;
constexpr std::uint32_t GenerationMask = 0x3F;
constexpr std::uintptr_t HandleLimit = std::uintptr_t{1} << 30;
// Freed slots wait in line this long before reuse, so that a stale handle stays stale.
constexpr std::size_t ReuseAfter = 256;

std::deque<std::size_t>& freeSlots() {
    static auto* slots = new std::deque<std::size_t>();
    return *slots;
}

HWND makeHandle(std::size_t index, std::uint32_t generation) {
    const std::uintptr_t value = ((index + 1) << HandleShift) | ((generation & GenerationMask) << 2);
    return reinterpret_cast<HWND>(value);
}

std::shared_ptr<WindowClass> findClass(LPCWSTR name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& entry : state().classes) {
        if (IS_INTRESOURCE(name) ? entry->atom == reinterpret_cast<std::uintptr_t>(name)
                                 : _wcsicmp(entry->name.c_str(), name) == 0) {
            return entry;
        }
    }
    return nullptr;
}

bool sameText(const std::u16string& a, LPCWSTR b) {
    return _wcsicmp(a.c_str(), b) == 0;
}

// Owned windows ride above their owner; topmost windows above all others.
void bringToTopLocked(HWND top) {
    auto& z = state().topLevels;
    std::vector<HWND> raised{top};
    for (std::size_t i = 0; i < raised.size(); ++i) {
        for (HWND candidate : z) {
            Window* w = find(candidate);
            if (w != nullptr && w->owner == raised[i] &&
                std::find(raised.begin(), raised.end(), candidate) == raised.end()) {
                raised.push_back(candidate);
            }
        }
    }
    std::vector<HWND> order;
    for (HWND h : z) { // owned windows keep their order among themselves
        if (h != top && std::find(raised.begin(), raised.end(), h) != raised.end()) {
            order.push_back(h);
        }
    }
    order.push_back(top);
    for (HWND h : z) {
        if (std::find(raised.begin(), raised.end(), h) == raised.end()) {
            order.push_back(h);
        }
    }
    std::stable_partition(order.begin(), order.end(), [](HWND h) {
        Window* w = find(h);
        return w != nullptr && (w->exStyle & WS_EX_TOPMOST) != 0;
    });
    z = std::move(order);
    state().composeNeeded = true;
}

bool canActivate(const Window* w) {
    return w != nullptr && w->parent == nullptr && !w->destroying && (w->style & WS_VISIBLE) != 0 &&
           (w->style & WS_DISABLED) == 0 && (w->exStyle & WS_EX_NOACTIVATE) == 0;
}

void invalidateTree(Window* w) {
    invalidateLocked(w, nullptr, true);
    for (HWND child : w->children) {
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
        invalidateLocked(parent, &w->rect, true);
    }
}

void resizeSurface(Surface& surface, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (surface.width == width && surface.height == height) {
        return;
    }
    Surface resized;
    resized.resize(width, height);
    for (int y = 0; y < std::min(height, surface.height); ++y) {
        std::memcpy(&resized.pixels[static_cast<std::size_t>(y) * width],
                    &surface.pixels[static_cast<std::size_t>(y) * surface.width],
                    sizeof(std::uint32_t) * static_cast<std::size_t>(std::min(width, surface.width)));
    }
    surface = std::move(resized);
}

HWND nextToActivate(HWND preferred) {
    std::lock_guard lock(state().mutex);
    if (Window* w = find(preferred); canActivate(w)) {
        return preferred;
    }
    for (HWND h : state().topLevels) {
        if (canActivate(find(h))) {
            return h;
        }
    }
    return nullptr;
}

void activateWindow(HWND window, bool focusIt);

HWND setFocusInternal(HWND window) {
    HWND old;
    {
        std::unique_lock lock(state().mutex);
        old = state().focus;
        if (window != nullptr) {
            Window* w = find(window);
            if (w == nullptr || w->thread != GetCurrentThreadId()) {
                return nullptr;
            }
            const HWND top = topLevelOf(w)->handle;
            if (state().active != top) {
                lock.unlock();
                activateWindow(top, false);
                lock.lock();
                if (find(window) == nullptr) {
                    return nullptr;
                }
                old = state().focus;
            }
        }
        if (old == window) {
            return old;
        }
        state().focus = window;
    }
    if (old != nullptr) {
        callProcedure(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    bool stillFocused;
    {
        std::lock_guard lock(state().mutex);
        stillFocused = window != nullptr && state().focus == window;
    }
    if (stillFocused) {
        callProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

void activateWindow(HWND window, bool focusIt) {
    HWND old;
    HWND top;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return;
        }
        top = topLevelOf(w)->handle;
        bringToTopLocked(top);
        old = state().active;
        state().active = top;
    }
    if (old != top) {
        if (old != nullptr) {
            callProcedure(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
        }
        callProcedure(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    }
    if (!focusIt) {
        return;
    }
    bool focusInside;
    {
        std::lock_guard lock(state().mutex);
        focusInside = state().active == top && state().focus != nullptr && isDescendant(state().focus, top);
        focusInside = focusInside || state().active != top;
    }
    if (!focusInside) {
        setFocusInternal(top);
    }
}

void forgetWindowLocked(Window* w) {
    State& s = state();
    const HWND h = w->handle;
    if (s.focus == h) {
        s.focus = nullptr;
    }
    if (s.capture == h) {
        s.capture = nullptr;
        s.pointerCaptured = false;
    }
    if (s.active == h) {
        s.active = nullptr;
    }
    std::erase_if(s.timers, [h](const Timer& t) { return t.window == h; });
    if (w->parent != nullptr) {
        if (Window* parent = find(w->parent)) {
            std::erase(parent->children, h);
        }
    } else {
        std::erase(s.topLevels, h);
    }
    if (ThreadQueue* q = existingQueue(w->thread)) {
        std::erase_if(q->posted, [h](const MSG& m) { return m.hwnd == h; });
    }
    cancelSendsTo(h);
    s.composeNeeded = true;
}

void freeSlotLocked(Window* w) {
    State& s = state();
    const std::size_t index = (reinterpret_cast<std::uintptr_t>(w->handle) >> HandleShift) - 1;
    s.generations[index] = (s.generations[index] + 1) & GenerationMask;
    if (w->surface && std::any_of(s.dcs.begin(), s.dcs.end(),
                                  [w](const auto& entry) { return entry.second == w->surface.get(); })) {
        s.orphanedSurfaces.push_back(std::move(w->surface));
    }
    s.slots[index].reset();
    freeSlots().push_back(index);
}

} // namespace

State& state() {
    static auto* record = new State();
    return *record;
}

Window* find(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    if (value == 0 || (value & 3) != 0 || value >= HandleLimit) {
        return nullptr;
    }
    const std::size_t index = (value >> HandleShift) - 1;
    State& s = state();
    if ((value >> HandleShift) == 0 || index >= s.slots.size() || !s.slots[index]) {
        return nullptr;
    }
    if (s.generations[index] != ((value >> 2) & GenerationMask)) {
        return nullptr;
    }
    return s.slots[index].get();
}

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

bool isDescendant(HWND window, HWND ancestor) {
    for (Window* w = find(window); w != nullptr; w = find(w->parent)) {
        if (w->handle == ancestor) {
            return true;
        }
    }
    return false;
}

RECT clientRect(const Window* window) {
    return RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
}

POINT screenOrigin(const Window* window) {
    POINT p{0, 0};
    for (const Window* w = window; w != nullptr; w = find(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

POINT surfaceOrigin(const Window* window) {
    POINT p{0, 0};
    for (const Window* w = window; w != nullptr && w->parent != nullptr; w = find(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

std::vector<RECT> visibleClip(const Window* window) {
    POINT origin = surfaceOrigin(window);
    RECT area = clientRect(window);
    OffsetRect(&area, origin.x, origin.y);
    for (const Window* w = find(window->parent); w != nullptr; w = find(w->parent)) {
        RECT parentArea = clientRect(w);
        const POINT o = surfaceOrigin(w);
        OffsetRect(&parentArea, o.x, o.y);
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
        RECT cut = c->rect;
        OffsetRect(&cut, origin.x, origin.y);
        clip = subtract(clip, cut);
    }
    return clip;
}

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

bool reallyVisible(const Window* window) {
    for (const Window* w = window; w != nullptr; w = find(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0) {
            return false;
        }
    }
    return true;
}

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
                if (best == nullptr || area < bestArea) {
                    best = c;
                    bestArea = area;
                }
            }
            if (best == nullptr) {
                return w->handle;
            }
            local.x -= best->rect.left;
            local.y -= best->rect.top;
            w = best;
        }
    }
    return nullptr;
}

LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return 0;
        }
        procedure = w->procedure;
    }
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

} // namespace platform::wm

using namespace platform::wm;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpfnWndProc == nullptr ||
        windowClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(state().mutex);
    if (findClass(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto entry = std::make_shared<WindowClass>();
    entry->name = windowClass->lpszClassName;
    entry->info = *windowClass;
    entry->info.lpszClassName = entry->name.c_str();
    entry->atom = state().nextAtom++;
    state().classes.push_back(entry);
    return entry->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    std::lock_guard lock(state().mutex);
    auto entry = findClass(className);
    if (!entry) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    for (const auto& slot : state().slots) {
        if (slot && slot->windowClass == entry) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    std::erase(state().classes, entry);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* windowClass) {
    std::lock_guard lock(state().mutex);
    auto entry = findClass(className);
    if (!entry || windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *windowClass = entry->info;
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    HWND handle;
    bool publish = false;
    std::u16string classText;
    {
        std::lock_guard lock(state().mutex);
        State& s = state();
        auto entry = findClass(className);
        if (!entry) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        const bool child = (style & WS_CHILD) != 0;
        Window* parentWindow = nullptr;
        if (parent != nullptr || child) {
            parentWindow = find(parent);
            if (parentWindow == nullptr || parentWindow->destroying) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        auto w = std::make_unique<Window>();
        w->thread = GetCurrentThreadId();
        w->windowClass = entry;
        w->procedure = entry->info.lpfnWndProc;
        w->style = style & ~WS_VISIBLE; // shown once WM_CREATE has accepted the window
        w->exStyle = exStyle;
        w->extraBytes = entry->info.cbWndExtra;
        if (windowName != nullptr && !IS_INTRESOURCE(windowName)) {
            w->text = windowName;
        }
        if (child) {
            w->parent = parent;
            w->id = reinterpret_cast<LONG_PTR>(menuOrId);
            if (x == CW_USEDEFAULT) {
                x = y = 0;
            }
            if (width == CW_USEDEFAULT) {
                width = height = 0;
            }
        } else {
            w->owner = parentWindow != nullptr ? topLevelOf(parentWindow)->handle : nullptr;
            if (x == CW_USEDEFAULT) {
                x = 0;
                y = platform::NavigationBarHeight;
            }
            if (width == CW_USEDEFAULT) {
                width = platform::ScreenWidth - x;
                height = platform::ScreenHeight - y;
            }
            w->surface = std::make_unique<platform::Surface>();
            w->surface->resize(std::max(width, 0), std::max(height, 0));
        }
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};

        std::size_t index;
        if (freeSlots().size() > ReuseAfter) {
            index = freeSlots().front();
            freeSlots().pop_front();
        } else {
            index = s.slots.size();
            s.slots.emplace_back();
            s.generations.push_back(0);
        }
        handle = makeHandle(index, s.generations[index]);
        w->handle = handle;
        w->serial = s.nextSerial++;
        if (child) {
            parentWindow->children.push_back(handle);
        } else {
            s.topLevels.insert(s.topLevels.begin(), handle);
            publish = w->owner == nullptr && !w->text.empty();
        }
        classText = entry->name;
        s.slots[index] = std::move(w);
        queueOf(GetCurrentThreadId());
    }

    CREATESTRUCTW create{
        param,      instance,  menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (callProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle)) {
        return nullptr;
    }
    callProcedure(handle, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    callProcedure(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if ((style & WS_VISIBLE) != 0) {
        ShowWindow(handle, SW_SHOW);
    }
    if (publish && IsWindow(handle)) {
        std::u16string title;
        {
            std::lock_guard lock(state().mutex);
            if (Window* w = find(handle)) {
                title = w->text;
            }
        }
        publishMainWindow(handle, classText, title);
        HICON icon = nullptr;
        {
            std::lock_guard lock(state().mutex);
            if (Window* w = find(handle)) {
                icon = w->windowClass->info.hIcon;
            }
        }
        if (icon != nullptr && platform::presenter() != nullptr) {
            platform::presenter()->setIcon(icon);
        }
    }
    return IsWindow(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
    std::vector<HWND> owned;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->destroying || w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w->destroying = true;
        if ((w->style & WS_VISIBLE) != 0) {
            w->style &= ~WS_VISIBLE;
            exposeParent(w);
        }
        for (HWND h : state().topLevels) {
            if (Window* o = find(h); o != nullptr && o->owner == window) {
                owned.push_back(h);
            }
        }
        state().composeNeeded = true;
    }
    for (HWND h : owned) {
        DestroyWindow(h);
    }
    callProcedure(window, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard lock(state().mutex);
        if (Window* w = find(window)) {
            children = w->children;
        }
    }
    for (HWND child : children) {
        DestroyWindow(child);
    }
    bool wasActive;
    HWND owner;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return TRUE;
        }
        wasActive = state().active == window;
        owner = w->owner;
        forgetWindowLocked(w);
        freeSlotLocked(w);
    }
    withdrawWindow(window);
    if (wasActive) {
        if (HWND next = nextToActivate(owner)) {
            activateWindow(next, true);
        }
    }
    return TRUE;
}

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
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    BOOL wasDisabled;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0 ? TRUE : FALSE;
        if ((wasDisabled == FALSE) == (enable != FALSE)) {
            return wasDisabled;
        }
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            State& s = state();
            if (s.capture != nullptr && isDescendant(s.capture, window)) {
                s.capture = nullptr;
                s.pointerCaptured = false;
            }
        }
    }
    if (!enable) {
        bool focusInside;
        {
            std::lock_guard lock(state().mutex);
            focusInside = state().focus != nullptr && isDescendant(state().focus, window);
        }
        if (focusInside) {
            setFocusInternal(nullptr);
        }
    }
    callProcedure(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL ShowWindow(HWND window, int command) {
    const bool show = command != SW_HIDE;
    const bool activating = command != SW_HIDE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    bool wasVisible;
    bool topLevel;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->destroying) {
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = w->parent == nullptr;
    }
    if (show != wasVisible) {
        callProcedure(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        if (show) {
            w->style |= WS_VISIBLE;
            invalidateTree(w);
        } else {
            w->style &= ~WS_VISIBLE;
            exposeParent(w);
        }
        state().composeNeeded = true;
    }
    if (show && activating && topLevel) {
        bool may;
        {
            std::lock_guard lock(state().mutex);
            may = canActivate(find(window));
        }
        if (may) {
            activateWindow(window, true);
        }
    }
    if (!show) {
        HWND owner = nullptr;
        bool reactivate;
        bool focusInside;
        {
            std::lock_guard lock(state().mutex);
            Window* w = find(window);
            reactivate = w != nullptr && state().active == window;
            owner = w != nullptr ? w->owner : nullptr;
            focusInside = state().focus != nullptr && isDescendant(state().focus, window);
            if (reactivate) {
                state().active = nullptr;
            }
        }
        if (focusInside) {
            setFocusInternal(nullptr);
        }
        if (reactivate) {
            if (HWND next = nextToActivate(owner)) {
                activateWindow(next, true);
            }
        }
    }
    return wasVisible ? TRUE : FALSE;
}

namespace {
BOOL positionWindow(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool repaint) {
    bool moved = false;
    bool sized = false;
    RECT now{};
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->destroying) {
            return FALSE;
        }
        RECT next = w->rect;
        if ((flags & SWP_NOMOVE) == 0) {
            OffsetRect(&next, x - next.left, y - next.top);
        }
        if ((flags & SWP_NOSIZE) == 0) {
            next.right = next.left + std::max(cx, 0);
            next.bottom = next.top + std::max(cy, 0);
        }
        moved = next.left != w->rect.left || next.top != w->rect.top;
        sized = (next.right - next.left) != (w->rect.right - w->rect.left) ||
                (next.bottom - next.top) != (w->rect.bottom - w->rect.top);
        if (moved || sized) {
            if ((w->style & WS_VISIBLE) != 0) {
                exposeParent(w);
            }
            w->rect = next;
            if (w->surface) {
                resizeSurface(*w->surface, next.right - next.left, next.bottom - next.top);
            }
            if (repaint && (w->style & WS_VISIBLE) != 0) {
                invalidateTree(w);
            } else {
                // Not repainted: what was drawn stays where it lands.
                w->update = intersect(w->update, clientRect(w));
                w->erase = w->erase && !w->update.empty();
            }
            state().composeNeeded = true;
        }
        if ((flags & SWP_NOZORDER) == 0) {
            if (w->parent == nullptr) {
                auto& z = state().topLevels;
                if (insertAfter == HWND_TOPMOST) {
                    w->exStyle |= WS_EX_TOPMOST;
                } else if (insertAfter == HWND_NOTOPMOST) {
                    w->exStyle &= ~WS_EX_TOPMOST;
                }
                std::erase(z, window);
                if (insertAfter == HWND_BOTTOM) {
                    z.push_back(window);
                } else if (Window* after = find(insertAfter); after != nullptr && after->parent == nullptr) {
                    z.insert(std::find(z.begin(), z.end(), insertAfter) + 1, window);
                } else {
                    z.insert(z.begin(), window);
                }
                std::stable_partition(z.begin(), z.end(), [](HWND h) {
                    Window* t = find(h);
                    return t != nullptr && (t->exStyle & WS_EX_TOPMOST) != 0;
                });
            } else if (Window* parent = find(w->parent)) {
                auto& siblings = parent->children;
                std::erase(siblings, window);
                if (insertAfter == HWND_BOTTOM) {
                    siblings.push_back(window);
                } else if (auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
                           it != siblings.end()) {
                    siblings.insert(it + 1, window);
                } else {
                    siblings.insert(siblings.begin(), window);
                }
                invalidateTree(w);
            }
            state().composeNeeded = true;
        }
        now = w->rect;
    }
    if (moved) {
        callProcedure(window, WM_MOVE, 0,
                      MAKELPARAM(static_cast<WORD>(now.left), static_cast<WORD>(now.top)));
    }
    if (sized) {
        callProcedure(
            window, WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(now.right - now.left), static_cast<WORD>(now.bottom - now.top)));
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(window, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(window, SW_HIDE);
    }
    return TRUE;
}
} // namespace

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return positionWindow(window, insertAfter, x, y, cx, cy, flags, (flags & SWP_NOREDRAW) == 0);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return positionWindow(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE,
                          repaint != FALSE);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find(window);
    if (w == nullptr || rect == nullptr) {
        return FALSE;
    }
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
    if (index < 0 || index + 4 > w->extraBytes) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    auto it = w->extra.find(index);
    return it != w->extra.end() ? it->second : 0;
}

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
    const LONG_PTR stored = (index == GWL_STYLE || index == GWL_EXSTYLE)
                                ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrW(window, index, stored));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) {
        return FALSE;
    }
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0 || !IsWindow(window)) {
        return 0;
    }
    buffer[0] = 0;
    return static_cast<int>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    {
        std::lock_guard lock(state().mutex);
        std::shared_ptr<WindowClass> entry;
        if (className != nullptr) {
            entry = findClass(className);
        }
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
    if (className == nullptr || IS_INTRESOURCE(className)) {
        return nullptr;
    }
    return findRemoteWindow(className, windowName);
}

BOOL SetForegroundWindow(HWND window) {
    // The low bit asks for the window together with its owned windows, which come along anyway.
    window = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(window) & ~std::uintptr_t{1});
    if (isRemoteHandle(window)) {
        return raiseRemote(window);
    }
    HWND target;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr) {
            return FALSE;
        }
        target = topLevelOf(w)->handle;
        bringToTopLocked(target);
        // A modal dialog in front of its disabled owner takes the activation.
        Window* top = find(target);
        if ((top->style & WS_DISABLED) != 0) {
            for (HWND h : state().topLevels) {
                Window* o = find(h);
                if (canActivate(o) && o->owner == target) {
                    target = h;
                    break;
                }
            }
        }
    }
    activateWindow(target, true);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(state().mutex);
    return state().active;
}

HWND SetFocus(HWND window) {
    return setFocusInternal(window);
}

HWND GetFocus() {
    std::lock_guard lock(state().mutex);
    return state().focus;
}

HWND SetActiveWindow(HWND window) {
    HWND old;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find(window);
        if (w == nullptr || w->parent != nullptr) {
            return nullptr;
        }
        old = state().active;
    }
    activateWindow(window, true);
    return old;
}

HWND GetActiveWindow() {
    std::lock_guard lock(state().mutex);
    return state().active;
}

HWND SetCapture(HWND window) {
    std::lock_guard lock(state().mutex);
    HWND old = state().capture;
    if (find(window) != nullptr) {
        state().capture = window;
        state().pointerCaptured = false;
    }
    return old;
}

BOOL ReleaseCapture() {
    std::lock_guard lock(state().mutex);
    state().capture = nullptr;
    state().pointerCaptured = false;
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard lock(state().mutex);
    return state().capture;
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

namespace platform::wm {
void comeForward(HWND window) {
    if (platform::Presenter* p = platform::presenter()) {
        p->raise();
    }
    SetForegroundWindow(window);
}
} // namespace platform::wm
