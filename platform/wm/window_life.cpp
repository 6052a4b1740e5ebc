// Creation and destruction of windows.
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

#include <algorithm>

namespace platform::wm {

namespace {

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

// Where a window goes when its creator leaves the place to the system: a child at (0,0) with no
// size; a top-level window below the navigation bar, across the rest of the screen.
void placeByDefault(bool child, int& x, int& y, int& width, int& height) {
    if (child) {
        if (x == CW_USEDEFAULT) {
            x = y = 0;
        }
        if (width == CW_USEDEFAULT) {
            width = height = 0;
        }
        return;
    }
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = platform::NavigationBarHeight;
    }
    if (width == CW_USEDEFAULT) {
        width = platform::ScreenWidth - x;
        height = platform::ScreenHeight - y;
    }
}

// The record of a new window, hidden until WM_CREATE has accepted it; a top-level window has a
// surface of its own, a child draws on its top-level window's.
std::unique_ptr<Window> newWindow(const std::shared_ptr<WindowClass>& entry, DWORD exStyle,
                                  LPCWSTR windowName, DWORD style, RECT place, HWND parent,
                                  Window* parentWindow, HMENU menuOrId) {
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
    if ((style & WS_CHILD) != 0) {
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menuOrId);
    } else {
        w->owner = parentWindow != nullptr ? topLevelOf(parentWindow)->handle : nullptr;
        w->surface = std::make_unique<platform::Surface>();
        w->surface->resize(place.right - place.left, place.bottom - place.top);
    }
    w->rect = place;
    return w;
}

// Enters a new window in the table and the tree: a child after its siblings, a top-level window
// at the top of the z-order.
HWND enterLocked(std::unique_ptr<Window> window, Window* parentWindow) {
    const bool child = window->parent != nullptr;
    const HWND handle = addWindowLocked(std::move(window));
    if (child) {
        parentWindow->children.push_back(handle);
    } else {
        state().topLevels.insert(state().topLevels.begin(), handle);
    }
    queueOf(GetCurrentThreadId());
    return handle;
}

// WM_CREATE, which may refuse the window, then its first WM_SIZE and WM_MOVE, and the showing
// its style asks for. False when the window is gone.
bool runCreation(HWND handle, CREATESTRUCTW& create) {
    const CREATESTRUCTW asked = create; // whatever WM_CREATE does with its copy
    if (callProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return false;
    }
    if (!IsWindow(handle)) {
        return false;
    }
    callProcedure(handle, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(static_cast<WORD>(asked.cx), static_cast<WORD>(asked.cy)));
    callProcedure(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(asked.x), static_cast<WORD>(asked.y)));
    if ((static_cast<DWORD>(asked.style) & WS_VISIBLE) != 0) {
        ShowWindow(handle, SW_SHOW);
    }
    return true;
}

// A main window (unowned, titled) is published so that a second copy of the program finds it, and
// its class's icon becomes the presenter's.
void publish(HWND handle, const std::u16string& className) {
    std::u16string title;
    HICON icon = nullptr;
    {
        std::lock_guard lock(state().mutex);
        if (Window* w = find(handle)) {
            title = w->text;
            icon = w->windowClass->info.hIcon;
        }
    }
    publishMainWindow(handle, className, title);
    if (icon != nullptr && platform::presenter() != nullptr) {
        platform::presenter()->setIcon(icon);
    }
}

} // namespace

} // namespace platform::wm

using namespace platform::wm;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    HWND handle;
    bool published = false;
    std::u16string classText;
    {
        std::lock_guard lock(state().mutex);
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
        placeByDefault(child, x, y, width, height);
        const RECT place{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        auto w = newWindow(entry, exStyle, windowName, style, place, parent, parentWindow, menuOrId);
        published = !child && w->owner == nullptr && !w->text.empty();
        classText = entry->name;
        handle = enterLocked(std::move(w), parentWindow);
    }

    CREATESTRUCTW create{
        param,      instance,  menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (!runCreation(handle, create)) {
        return nullptr;
    }
    if (published && IsWindow(handle)) {
        publish(handle, classText);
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
